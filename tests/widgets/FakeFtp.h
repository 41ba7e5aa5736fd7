#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "connection/api/FtpComponent.h"

namespace quindo::testing {

// A scripted stand-in for the FTP component: records each call as a line
// ("ChangeDirectory|pub"), raises the error code scripted for an operation,
// serves listing lines from a list and runs per-call hooks, so widget tests
// can see exactly what the windows asked of it.
class FakeFtp final : public FtpComponent {
public:
    bool Connect() override;
    bool IsConnected() const override { return connected; }
    bool Disconnect() override;
    bool ChangeDirectory(const std::string& path) override;
    bool MakeDirectory(const std::string& name) override;
    bool RemoveDirectory(const std::string& name) override;
    bool DeleteFile(const std::string& name) override;
    std::string RemoteDirectory() const override { return remoteDirectory; }
    bool GetFile(const std::string& localName, const std::string& remoteName) override;
    bool PutFile(const std::string& localName, const std::string& remoteName) override;
    void AnnounceNextGet(const std::string& remoteName) override { announcedGets.push_back(remoteName); }
    bool OpenListing(const std::string& mask, bool detailed) override;
    std::string ReadText() override;
    bool CloseListing() override;
    bool CancelStepOne() override;
    bool CancelStepTwo() override;

    bool connected = false;
    std::string remoteDirectory = "/";
    std::vector<std::string> calls;
    // Every AnnounceNextGet(), in order ("" where a batch's last file has none after it).
    std::vector<std::string> announcedGets;
    // Operation name -> code raised through OnFtpError when it is called.
    std::map<std::string, std::int16_t> errors;
    // Whole recorded call line ("PutFile|b.txt|b.txt|I") -> code raised for that call only.
    std::map<std::string, std::int16_t> callErrors;
    // Operation name -> whether the call itself fails (returns false).
    std::map<std::string, bool> callFails;
    // Runs inside an operation, after it is recorded and before it returns.
    std::map<std::string, std::function<void()>> during;
    // Operations that find the session closed by the server and log in again,
    // as the component does: OnFtpReconnecting(true), their `during` hook, OnFtpReconnecting(false).
    std::set<std::string> reconnecting;
    std::vector<std::string> listing;
    // The code a Connect() raises when it refuses; 0 connects.
    std::int16_t connectRefusal = 0;
    // Connect() waits for a server that never answers, letting window events run,
    // until Disconnect() abandons it (then it raises the cancelled code and fails) or kHangLimitMs pass.
    bool connectHangs = false;
    static constexpr int kHangLimitMs = 5000;
    // Whether the last hanging Connect() ended through Disconnect().
    bool connectAbandoned = false;

private:
    bool Run(const std::string& operation, const std::string& arguments);
    void WaitUntilAbandoned();
    std::size_t m_nextLine = 0;
    bool m_inConnect = false;
};

}  // namespace quindo::testing
