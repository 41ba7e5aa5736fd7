// A file of known servers that another user could have written: an impostor
// that presents the certificate planted there is still asked about, with a
// notice of why, and the file is left as it was. The client runs as the
// ordinary user (nobody), so that the files root makes are another user's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "connection/engine/KnownServers.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"
#include "tests/support/VsftpdServer.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A learner session first records the server's real certificate, which is then planted in a
// known-servers file under each owner and mode; in these rows only the user's own 0600 file in its
// own 0700 folder is trusted without a question.
TEST(PlantedKnownServers, AnImpostorsPlantedCertificateIsStillAskedAbout)
{
    // The rows need files owned by someone other than the client's user, which only a root process
    // can arrange.
    if (!canBecomeOrdinaryUser())
        GTEST_SKIP() << "only root can make files of another user";
    TempDir remote("quindo-served");
    VsftpdServer server(remote.path(), "localhost");
    // Under CI a missing server fails the test instead of skipping it.
    if (!server.unavailableReason().empty() && runningInCi())
        FAIL() << server.unavailableReason();
    if (!server.unavailableReason().empty())
        GTEST_SKIP() << server.unavailableReason();

    // The certificate the server presents, as the impostor would plant it.
    TempDir scratch("quindo-settings");
    const std::string scratchFile = (scratch.path() / "FtpQuindo.known").string();
    {
        ClientUnderTest learner(server.port(), VsftpdServer::User, VsftpdServer::Password, 10s);
        learner.ftp.setKnownServersFile(scratchFile);
        // Accepting the question makes the learner store the certificate in the scratch file,
        // which KnownServers then reads back.
        learner.ftp.OnCertificateQuestion = [](const CertificateQuestion&) { return true; };
        ASSERT_TRUE(learner.connect()) << learner.descriptions.back();
        learner.ftp.Disconnect();
    }
    const auto learnt = engine::KnownServers(scratchFile).find("127.0.0.1", server.port());
    ASSERT_TRUE(learnt && !learnt->certificate.empty());
    // The planted entry repeats that certificate for the same address and port, tab-separated, as
    // someone able to write the file would.
    const std::string planted = "127.0.0.1\t" + std::to_string(server.port()) + "\ttls\t" + learnt->certificate + "\n";

    struct Row {
        const char* name;
        mode_t folderMode;
        bool folderOfTheUser;
        mode_t fileMode;
        bool fileOfTheUser;
        const char* expected;
    };
    const Row rows[] = {
        {"the user's own file", 0700, true, 0600, true, "questions=0 notices=0 connected"},
        {"file 0666", 0700, true, 0666, true, "questions=1 notices=1 refused"},
        {"file 0644 of another user", 0700, true, 0644, false, "questions=1 notices=1 refused"},
        {"folder 0777 of another user", 0777, false, 0600, true, "questions=1 notices=1 refused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir("quindo-planted");
        // The ordinary user must be able to pass through the root-made temporary folder to reach
        // the file.
        fs::permissions(dir.path(), fs::perms(0755));
        const auto folder = dir.path() / "ftpquindo";
        fs::create_directory(folder);
        const auto file = dir.write("ftpquindo/FtpQuindo.known", planted);
        ASSERT_EQ(::chmod(file.c_str(), row.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
        // Whatever is not handed over stays root's, which to the client is another user's.
        if (row.fileOfTheUser) {
            ASSERT_TRUE(giveToOrdinaryUser(file.string()));
        }
        if (row.folderOfTheUser) {
            ASSERT_TRUE(giveToOrdinaryUser(folder.string()));
        }

        // The counters and the outcome are folded into one string, so a single comparison covers
        // each row.
        const std::string answer = asOrdinaryUser([&] {
            ClientUnderTest client(server.port(), VsftpdServer::User, VsftpdServer::Password, 10s);
            client.ftp.setKnownServersFile(file.string());
            int questions = 0;
            int notices = 0;
            // Every question is refused, so a connection succeeds only where the planted entry is
            // trusted without asking.
            client.ftp.OnCertificateQuestion = [&](const CertificateQuestion&) {
                ++questions;
                return false;
            };
            client.ftp.OnSecurityNotice = [&](const std::string&) { ++notices; };
            const bool connected = client.connect();
            return "questions=" + std::to_string(questions) + " notices=" + std::to_string(notices)
                + (connected ? " connected" : " refused");
        });
        EXPECT_EQ(answer, row.expected);
        // Even after a refused question the file keeps its bytes, and the folder gains no other
        // file.
        EXPECT_EQ(dir.read("ftpquindo/FtpQuindo.known"), planted) << "the file is left as it was";
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"FtpQuindo.known"});
    }
}

}  // namespace
}  // namespace quindo::testing
