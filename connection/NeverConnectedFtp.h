/*
 * Gives an FtpComponent that never has a session. Each operation needing the server reports
 * FtpError::NotConnected through OnFtpError and returns false. Disconnecting, closing a listing
 * and both cancel steps report success at once, since there is nothing to undo.
 */
#pragma once

#include "connection/FtpComponent.h"
#include "connection/FtpErrorCodes.h"

namespace quindo {

// Stands in for the FTP engine until it is wired in: every operation fails as not connected.
class NeverConnectedFtp final : public FtpComponent {
public:
    bool Connect() override { return Fail(); }
    bool IsConnected() const override { return false; }
    bool Disconnect() override { return true; }
    bool ChangeDirectory(const std::string&) override { return Fail(); }
    bool MakeDirectory(const std::string&) override { return Fail(); }
    bool RemoveDirectory(const std::string&) override { return Fail(); }
    bool DeleteFile(const std::string&) override { return Fail(); }
    std::string RemoteDirectory() const override { return {}; }
    bool GetFile(const std::string&, const std::string&) override { return Fail(); }
    bool PutFile(const std::string&, const std::string&) override { return Fail(); }
    bool OpenListing(const std::string&, bool) override { return Fail(); }
    std::string ReadText() override
    {
        // Zeroes ReadCount alongside the empty text, so nothing is reported as read.
        ReadCount = 0;
        return {};
    }
    bool CloseListing() override { return true; }
    bool CancelStepOne() override { return true; }
    bool CancelStepTwo() override { return true; }

private:
    bool Fail()
    {
        // With no handler installed, the failure shows only in the false return.
        if (OnFtpError)
            OnFtpError(FtpError::NotConnected, "not connected", "");
        return false;
    }
};

}  // namespace quindo
