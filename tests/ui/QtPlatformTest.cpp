// The platform's program starter with real processes: a failure is reported (later, from the
// event loop), a success is not, and the arguments reach the program untouched.

#include <gtest/gtest.h>

#include <ostream>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "ui/QtPlatform.h"

namespace quindo::testing {
namespace {

struct Start {
    const char* what;
    QString program;
    QString script;  // run by the shell when program is /bin/sh
    bool fails;
};

void PrintTo(const Start& row, std::ostream* out)
{
    *out << row.what;
}

class QtPlatformStart : public ::testing::TestWithParam<Start> { };

TEST_P(QtPlatformStart, ReportsAFailureFromTheEventLoopAndNothingElse)
{
    const Start& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString argumentFile = dir.filePath(QStringLiteral("argument"));
    const QString page = dir.filePath(QStringLiteral("con blancos/FtpQuindo.html"));
    QStringList arguments{page};
    if (row.program == QLatin1String("/bin/sh"))
        arguments = {QStringLiteral("-c"), row.script, QStringLiteral("sh"), page, argumentFile};

    QtPlatform platform;
    bool failed = false;
    platform.StartProgram(row.program, arguments, [&] { failed = true; });
    EXPECT_FALSE(failed) << "the failure waits for the event loop";

    if (row.fails) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return failed; }, 10000)) << row.what;
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(argumentFile); }, 10000)) << row.what;
    QFile written(argumentFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), page + QLatin1Char('\n')) << "one argument, blanks and all";
    // The script has ended; its end, once seen, must not count as a failure.
    QTest::qWait(500);
    EXPECT_FALSE(failed) << row.what;
}

// Each script records its one argument, as the help viewer gets the page's path.
INSTANTIATE_TEST_SUITE_P(
    Programs, QtPlatformStart,
    ::testing::Values(Start{"ends well", QStringLiteral("/bin/sh"),
                            QStringLiteral("printf '%s\\n' \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\""), false},
                      Start{"no web browser (xdg-open's status 3)", QStringLiteral("/bin/sh"), QStringLiteral("exit 3"),
                            true},
                      Start{"killed", QStringLiteral("/bin/sh"), QStringLiteral("kill -9 $$"), true},
                      Start{"no such program", QStringLiteral("/nonexistent/xdg-open"), {}, true}));

}  // namespace
}  // namespace quindo::testing
