/*
 * Answers the command line before any window exists. Every argument is scanned. --help and
 * --version only set flags. The first other argument that starts with '-' and is longer than one
 * character stops the scan at once with status 2. All remaining arguments are ignored. If both
 * flags are set, the help is printed and the version is not. The status then reports whether
 * standard output could be flushed.
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

#include "version.h"

namespace quindo {

namespace {

constexpr const char* kVersion = "FTP Quindo " FTPQUINDO_VERSION_TEXT "\n";

constexpr const char* kHelp = "Uso: ftpquindo [OPCIÓN]\n"
                              "Cliente FTP de escritorio: conecta con un servidor FTP y transfiere archivos\n"
                              "entre tu ordenador y el servidor. Sin opciones abre la ventana del programa.\n"
                              "\n"
                              "  --help     muestra esta ayuda y termina\n"
                              "  --version  muestra la versión y termina\n";

constexpr const char* kTryHelp = "Pruebe «ftpquindo --help» para más información.\n";

// "-x" and "--foo" count as options. A lone "-" does not (size 1), so it is ignored like any other
// plain argument.
bool IsOption(std::string_view argument)
{
    return argument.size() > 1 && argument.front() == '-';
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv)
{
    bool help = false;
    bool version = false;
    // An unknown option ends the scan even after --help was seen. For example, "--help -x" prints
    // only the error and returns 2.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (IsOption(argument)) {
            std::fprintf(stderr, "ftpquindo: opción desconocida «%s»\n%s", argv[i], kTryHelp);
            return 2;
        }
    }
    if (!help && !version)
        return std::nullopt;
    // The help takes precedence: "--version --help" prints only the help text.
    std::fputs(help ? kHelp : kVersion, stdout);
    // A failed flush, such as a write to a closed stream, turns a successful answer into status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace quindo
