// Where the program looks for its help page: with the shared data of an installed copy first,
// else beside the program as in a build tree.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/HelpPage.h"

namespace quindo::testing {
namespace {

// Checks how HelpPagePath picks the help page for a program in root/usr/lib/x/ftpquindo, given the
// share path ../../../share/ftpquindo, which from there names root/usr/share/ftpquindo. Each
// Layout row says which of the two copies exists and which full path is expected. The shared copy
// wins whenever it exists, and the path beside the program is returned both when only it exists
// and when neither does. The temporary root contains a blank, so the compared paths contain a
// space.
struct Layout {
    const char* what;
    bool installed;  // usr/share/ftpquindo/FtpQuindo.html
    bool beside;     // usr/lib/x/ftpquindo/FtpQuindo.html
    const char* expected;
};

class HelpPagePathTest : public ::testing::TestWithParam<Layout> { };

TEST_P(HelpPagePathTest, FindsThePageWhereTheCopyKeepsIt)
{
    const Layout& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/con blancos");
    const QString program = root + QStringLiteral("/usr/lib/x/ftpquindo");
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/share/ftpquindo")));
    // Creates an empty file at the place under the root; only its existence matters.
    const auto place = [&](const QString& path) {
        QFile page(root + path);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    };
    if (row.installed)
        place(QStringLiteral("/usr/share/ftpquindo/FtpQuindo.html"));
    if (row.beside)
        place(QStringLiteral("/usr/lib/x/ftpquindo/FtpQuindo.html"));

    EXPECT_EQ(HelpPagePath(program, QStringLiteral("../../../share/ftpquindo")), root + QString::fromUtf8(row.expected))
        << row.what;
}

INSTANTIATE_TEST_SUITE_P(Layouts, HelpPagePathTest,
                         ::testing::Values(Layout{"installed", true, false, "/usr/share/ftpquindo/FtpQuindo.html"},
                                           Layout{"build tree", false, true, "/usr/lib/x/ftpquindo/FtpQuindo.html"},
                                           Layout{"both", true, true, "/usr/share/ftpquindo/FtpQuindo.html"},
                                           Layout{"neither: where a build puts it", false, false,
                                                  "/usr/lib/x/ftpquindo/FtpQuindo.html"}));

}  // namespace
}  // namespace quindo::testing
