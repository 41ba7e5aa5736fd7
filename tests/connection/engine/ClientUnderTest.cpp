/*
 * Test helpers around an FtpClient aimed at a scripted FTP server on the loopback address. The
 * client is built with short time limits, and each error, progress and reconnect event goes into
 * public vectors. Each event-hook call goes to an optional callback, so a test can act while a
 * call is still running. The free functions prepare dialogues for comparison: one drops the login
 * commands, one hides random upload-name parts, one finds leftover temporary files. encryptWith
 * turns on TLS on the server and swaps the client's settings for ones that trust the certificate.
 */
#include "tests/connection/engine/ClientUnderTest.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {

// FEAT comes first and AUTH TLS is tried before the user name; the scripted server refuses it (502).
const std::vector<std::string> LoginDialogue = {"FEAT", "AUTH TLS", "USER alice", "PASS secret", "OPTS UTF8 ON", "PWD"};

std::vector<std::string> afterLogin(const ScriptedFtpServer& server)
{
    std::vector<std::string> all = server.commands();
    // A dialogue shorter than the login is returned whole, so a login that stopped early is still
    // shown in a failure message.
    if (all.size() < LoginDialogue.size())
        return all;
    // Drops the login by count, not by matching its content, so it assumes the login followed
    // LoginDialogue.
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(LoginDialogue.size()), all.end());
}

bool hasTempFiles(const std::filesystem::path& dir)
{
    for (const std::string& name : namesIn(dir)) {
        // Only names that begin with ".quindo-" count; the prefix anywhere else in a name does
        // not.
        if (name.starts_with(".quindo-"))
            return true;
    }
    return false;
}

// Without std::regex: GCC 12 warns inside it (maybe-uninitialized) under the sanitizers.
std::vector<std::string> maskTemporaryNames(std::vector<std::string> commands)
{
    const std::string tag = ".quindo-part-";
    // Only lowercase hex digits match; a run with an uppercase letter is left unmasked.
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c); };
    for (auto& line : commands) {
        // Example: "STOR .up.bin.quindo-part-0a1b2c3d" becomes "STOR .up.bin.quindo-part-*". Fewer
        // than eight hex digits leaves the line as it is, and more than eight masks only the first
        // eight.
        for (auto at = line.find(tag); at != std::string::npos; at = line.find(tag, at + 1)) {
            const auto random = at + tag.size();
            if (line.size() >= random + 8 && std::all_of(line.begin() + random, line.begin() + random + 8, isHex))
                line.replace(random, 8, "*");
        }
    }
    return commands;
}

bool runningInCi()
{
    const char* ci = std::getenv("CI");
    // Only the exact value "true" counts; an unset variable or "1" does not.
    return ci && std::string(ci) == "true";
}

engine::FtpSettings quickSettings(std::chrono::milliseconds limit)
{
    engine::FtpSettings settings;
    settings.connectTimeout = limit;
    settings.replyTimeout = limit;
    settings.dataIdleTimeout = limit;
    settings.abortTimeout = limit;
    // A 1 ms hook interval makes onHook run often, so a test can act mid-transfer.
    settings.hookInterval = std::chrono::milliseconds(1);
    return settings;
}

ClientUnderTest::ClientUnderTest(std::uint16_t port, const std::string& user, const std::string& password,
                                 std::chrono::milliseconds limit)
    : ftp(quickSettings(limit)), limit_(limit)
{
    ftp.ServerHost = "127.0.0.1";
    ftp.ServerPort = port;
    ftp.LoginUser = user;
    ftp.LoginPassword = password;
    // The server's reply, when there is one, is added after " / ", so checks on the description
    // can also see the raw reply.
    ftp.OnFtpError = [this](std::int16_t code, const std::string& description, const std::string& reply) {
        errors.push_back(code);
        descriptions.push_back(description + (reply.empty() ? "" : " / " + reply));
    };
    ftp.OnFtpProgress = [this](std::int64_t, std::int64_t, std::int16_t percent) { percents.push_back(percent); };
    ftp.OnFtpReconnecting = [this](bool reconnecting) { reconnections.push_back(reconnecting); };
    ftp.setEventHook([this] {
        ++hookCalls;
        if (onHook)
            onHook();
    });
}

void ClientUnderTest::trustCertificate(const std::string& pemFile)
{
    // Rebuilt from limit_, so any settings set earlier are replaced, not merged.
    auto settings = quickSettings(limit_);
    settings.extraTrustFile = pemFile;
    ftp.setSettings(settings);
}

std::string ClientUnderTest::encryptWith(ScriptedFtpServer& server)
{
    // Static, so one certificate is made per test program and shared by every test that calls
    // this.
    static const TempDir dir("quindo-loopback-certificate");
    static const SelfSignedCertificate certificate(dir.path(), "localhost", "DNS:localhost,IP:127.0.0.1");
    // When no certificate could be made, the reason is returned and the server stays unencrypted.
    if (!certificate.unavailableReason.empty())
        return certificate.unavailableReason;
    server.enableTls(certificate.certificate.string(), certificate.key.string());
    trustCertificate(certificate.certificate.string());
    return {};
}

bool ClientUnderTest::connect()
{
    ftp.Connect();
    return ftp.IsConnected();
}

std::vector<std::string> ClientUnderTest::readListing()
{
    std::vector<std::string> lines;
    ftp.OpenListing("", true);
    for (int guard = 0; guard < 1000000; ++guard) {
        // ReadText overwrites ReadCount with what it read, so the count is set again before each
        // read; 0 ends the listing.
        ftp.ReadCount = 512;
        std::string line = ftp.ReadText();
        if (ftp.ReadCount == 0)
            break;
        lines.push_back(std::move(line));
    }
    ftp.CloseListing();
    return lines;
}

}  // namespace quindo::testing
