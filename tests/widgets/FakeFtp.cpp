#include "tests/widgets/FakeFtp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "connection/api/FtpErrorCodes.h"

namespace quindo::testing {

bool FakeFtp::Run(const std::string& operation, const std::string& arguments)
{
    // Example: ChangeDirectory("pub") records "ChangeDirectory|pub"; a call without arguments
    // records its bare name.
    const std::string line = arguments.empty() ? operation : operation + "|" + arguments;
    calls.push_back(line);
    // Reconnect notices need the callback set, and they bracket the hook so it runs as if inside
    // the reconnection.
    const bool reconnects = reconnecting.count(operation) > 0 && OnFtpReconnecting;
    if (reconnects)
        OnFtpReconnecting(true);
    if (const auto hook = during.find(operation); hook != during.end() && hook->second)
        hook->second();
    if (reconnects)
        OnFtpReconnecting(false);
    // The operation-wide error comes first, then one keyed to the exact call line; both can fire
    // for one call.
    if (const auto error = errors.find(operation); error != errors.end() && OnFtpError)
        OnFtpError(error->second, operation + " failed", "");
    if (const auto error = callErrors.find(line); error != callErrors.end() && OnFtpError)
        OnFtpError(error->second, operation + " failed", "");
    const auto fails = callFails.find(operation);
    // Succeeds unless callFails maps the operation to true.
    return fails == callFails.end() || !fails->second;
}

bool FakeFtp::Connect()
{
    // The call is recorded, and its hook run, before any hang or refusal.
    const bool ok = Run("Connect",
                        ServerHost + "|" + LoginUser + "|" + LoginPassword + "|"
                            + std::to_string(static_cast<long long>(ServerPort)));
    if (connectHangs) {
        WaitUntilAbandoned();
        // As the component does: an abandoned Connect() raises the cancelled code.
        if (connectAbandoned) {
            if (OnFtpError)
                OnFtpError(FtpError::Cancelled, "cancelled", "");
            return false;
        }
    }
    // A refusal raises its code and leaves connected false, but the return value still comes from
    // Run().
    if (connectRefusal != 0) {
        if (OnFtpError)
            OnFtpError(connectRefusal, "refused", "");
    } else if (ok) {
        connected = true;
    }
    return ok;
}

void FakeFtp::WaitUntilAbandoned()
{
    connectAbandoned = false;
    // Tells Disconnect() that a Connect() is waiting, so only then does it mark it abandoned.
    m_inConnect = true;
    const QDeadlineTimer limit(kHangLimitMs);
    while (!connectAbandoned && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_inConnect = false;
}

bool FakeFtp::Disconnect()
{
    if (m_inConnect)
        connectAbandoned = true;
    connected = false;
    return Run("Disconnect", "");
}

bool FakeFtp::ChangeDirectory(const std::string& path)
{
    return Run("ChangeDirectory", path);
}

bool FakeFtp::MakeDirectory(const std::string& name)
{
    return Run("MakeDirectory", name);
}

bool FakeFtp::RemoveDirectory(const std::string& name)
{
    return Run("RemoveDirectory", name);
}

bool FakeFtp::DeleteFile(const std::string& name)
{
    return Run("DeleteFile", name);
}

bool FakeFtp::GetFile(const std::string& localName, const std::string& remoteName)
{
    return Run("GetFile", localName + "|" + remoteName + (BinaryTransfer ? "|I" : "|A"));
}

bool FakeFtp::PutFile(const std::string& localName, const std::string& remoteName)
{
    return Run("PutFile", localName + "|" + remoteName + (BinaryTransfer ? "|I" : "|A"));
}

bool FakeFtp::OpenListing(const std::string& mask, bool detailed)
{
    // Each listing starts again from the first scripted line.
    m_nextLine = 0;
    return Run("OpenListing", mask + (detailed ? "|long" : "|short"));
}

std::string FakeFtp::ReadText()
{
    // Past the last line, an empty string with ReadCount 0 marks the end of the listing.
    if (m_nextLine >= listing.size()) {
        ReadCount = 0;
        return {};
    }
    const std::string& line = listing[m_nextLine++];
    ReadCount = static_cast<std::int16_t>(line.size());
    return line;
}

bool FakeFtp::CloseListing()
{
    return Run("CloseListing", "");
}

bool FakeFtp::CancelStepOne()
{
    return Run("CancelStepOne", "");
}

bool FakeFtp::CancelStepTwo()
{
    return Run("CancelStepTwo", "");
}

}  // namespace quindo::testing
