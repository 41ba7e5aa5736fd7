/*
 * Runs the built program as a child process with each table row's arguments and checks its exit
 * code, its exact standard output and its standard error. Standard error is compared in full when
 * the expected text is empty or ends in a newline, and otherwise only by its start. The display
 * variables are removed from the environment, so options that answer without a window must finish
 * on their own. Every case that would open the window instead exits with status 2 and the
 * no-display message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace quindo::testing {
namespace {

struct CommandLineCase {
    const char* name;
    std::vector<const char*> arguments;
    int status;
    std::string out;
    // Matched in full only when it is empty or ends with a newline.
    std::string err;  // the start of standard error
};

// Each case runs the real program with no display at all: none of them needs one.
class CommandLine : public ::testing::TestWithParam<CommandLineCase> { };

TEST_P(CommandLine, AnswersWithoutADisplay)
{
    const CommandLineCase& c = GetParam();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed too, so no platform chosen by the environment can stand in for a
    // display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    QStringList arguments;
    for (const char* argument : c.arguments)
        arguments << QString::fromUtf8(argument);
    // FTPQUINDO_PROGRAM is a path supplied as a macro at build time.
    program.start(QStringLiteral(FTPQUINDO_PROGRAM), arguments);
    // A child that fails to start, or that blocks waiting for a window, fails here after 20
    // seconds.
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.status);
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), c.out);
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(err.substr(0, c.err.size()), c.err) << err;
    // kNoDisplay has no final newline, so for those cases anything after it is allowed; for the
    // others the whole of standard error must match.
    if (c.err.empty() || c.err.back() == '\n') {
        EXPECT_EQ(err, c.err);
    }
}

const std::string kHelp = "Uso: ftpquindo [OPCIÓN]\n"
                          "Cliente FTP de escritorio: conecta con un servidor FTP y transfiere archivos\n"
                          "entre tu ordenador y el servidor. Sin opciones abre la ventana del programa.\n"
                          "\n"
                          "  --help     muestra esta ayuda y termina\n"
                          "  --version  muestra la versión y termina\n";

std::string Unknown(const std::string& option)
{
    return "ftpquindo: opción desconocida «" + option + "»\nPruebe «ftpquindo --help» para más información.\n";
}

// What the program says when it would open its window and there is no display.
const std::string kNoDisplay = "ftpquindo necesita una pantalla gráfica";

// "--help" wins even when given after "--version"; an option with "=value" counts as unknown; and
// "-platform" is refused even though the toolkit itself would accept it.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(CommandLineCase{"Help", {"--help"}, 0, kHelp, ""},
                      CommandLineCase{"Version", {"--version"}, 0, "FTP Quindo 1.0.2\n", ""},
                      CommandLineCase{"HelpWinsOverVersion", {"--version", "--help"}, 0, kHelp, ""},
                      CommandLineCase{"UnknownLongOption", {"--verbose"}, 2, "", Unknown("--verbose")},
                      CommandLineCase{"UnknownShortOption", {"-h"}, 2, "", Unknown("-h")},
                      CommandLineCase{"OptionWithAValue", {"--version=2"}, 2, "", Unknown("--version=2")},
                      CommandLineCase{"UnknownOptionBesideAKnownOne", {"--help", "-x"}, 2, "", Unknown("-x")},
                      CommandLineCase{
                          "ToolkitOptionIsRefused", {"-platform", "offscreen"}, 2, "", Unknown("-platform")},
                      CommandLineCase{"NoArgumentStartsTheWindow", {}, 2, "", kNoDisplay},
                      CommandLineCase{"OtherArgumentsAreIgnored", {"fichero", "-"}, 2, "", kNoDisplay}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quindo::testing
