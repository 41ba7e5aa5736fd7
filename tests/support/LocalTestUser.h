#pragma once

#include <string>

namespace quindo::testing {

// The system user of the servers that only serve system users (vsftpd,
// inetutils ftpd), created with its password when the tests run as root.
struct LocalTestUser {
    static constexpr const char* Name = "quindotest";
    static constexpr const char* Password = "quindotest-pw";
};

// Makes sure the user exists with LocalTestUser::Password (as root); empty
// when it does, otherwise why not (for GTEST_SKIP).
std::string ensureLocalTestUser();

}  // namespace quindo::testing
