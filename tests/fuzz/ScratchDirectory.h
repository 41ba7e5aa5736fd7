#pragma once

// A directory of its own for the fuzzed file, made once and removed when the run ends.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quindo::testing {

inline const std::string& ScratchDirectory()
{
    struct Directory {
        Directory()
        {
            path = (std::filesystem::temp_directory_path() / "quindo-fuzz-XXXXXX").string();
            if (!::mkdtemp(path.data()))
                std::abort();
        }
        ~Directory() { std::filesystem::remove_all(path); }
        std::string path;
    };
    static const Directory dir;
    return dir.path;
}

}  // namespace quindo::testing
