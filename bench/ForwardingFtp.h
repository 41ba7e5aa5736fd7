/*
 * Stands between the main window and a component the benchmark owns and has already connected.
 * Every call goes straight to the target. The window's BinaryTransfer is copied across before each
 * transfer, so the mode set on the window at that moment is the one used. ReadCount is carried in
 * both directions around each ReadText, so the window sees what the target delivered. Meanwhile
 * the delivered lines and their bytes are added to two public counters.
 */
#pragma once

#include <cstdint>

#include "connection/api/FtpComponent.h"

namespace quindo::bench {

// Hands a window's calls to a component the benchmark keeps (and has
// connected), with the window's transfer mode, and counts the listing lines
// and bytes that go through it.
class ForwardingFtp final : public FtpComponent {
public:
    // The target is held by reference, so it has to outlive this object.
    explicit ForwardingFtp(FtpComponent& target) : m_target(target) { }

    bool Connect() override { return m_target.Connect(); }
    bool IsConnected() const override { return m_target.IsConnected(); }
    bool Disconnect() override { return m_target.Disconnect(); }
    bool ChangeDirectory(const std::string& path) override { return m_target.ChangeDirectory(path); }
    bool MakeDirectory(const std::string& name) override { return m_target.MakeDirectory(name); }
    bool RemoveDirectory(const std::string& name) override { return m_target.RemoveDirectory(name); }
    bool DeleteFile(const std::string& name) override { return m_target.DeleteFile(name); }
    std::string RemoteDirectory() const override { return m_target.RemoteDirectory(); }
    bool GetFile(const std::string& local, const std::string& remote) override
    {
        // Copied on every call rather than once, because the window may switch between binary and
        // ASCII mode between transfers.
        m_target.BinaryTransfer = BinaryTransfer;
        return m_target.GetFile(local, remote);
    }
    bool PutFile(const std::string& local, const std::string& remote) override
    {
        m_target.BinaryTransfer = BinaryTransfer;
        return m_target.PutFile(local, remote);
    }
    void AnnounceNextGet(const std::string& remote) override { m_target.AnnounceNextGet(remote); }
    bool OpenListing(const std::string& mask, bool detailed) override { return m_target.OpenListing(mask, detailed); }
    std::string ReadText() override
    {
        // ReadCount is both the request going in and the result coming out, so it is passed to the
        // target and read back after the call.
        m_target.ReadCount = ReadCount;
        std::string text = m_target.ReadText();
        ReadCount = m_target.ReadCount;
        // A ReadCount of 0 is the end of the listing, so that call adds nothing to either counter.
        if (ReadCount > 0) {
            ++lines;
            bytes += static_cast<std::int64_t>(text.size());
        }
        return text;
    }
    bool CloseListing() override { return m_target.CloseListing(); }
    bool CancelStepOne() override { return m_target.CancelStepOne(); }
    bool CancelStepTwo() override { return m_target.CancelStepTwo(); }

    // Totals over every listing read through this object, never reset.
    long lines = 0;
    std::int64_t bytes = 0;

private:
    FtpComponent& m_target;
};

}  // namespace quindo::bench
