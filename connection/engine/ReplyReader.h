#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace quindo::engine {

struct Reply {
    int code = 0;
    std::string text;  // every line of the reply without its line end, joined by '\n'

    int kind() const { return code / 100; }  // 1 preliminary .. 5 permanent refusal
};

// Splits the bytes of a control connection into replies (RFC 959 4.2): a reply
// ends at a line that starts with its code and a space; "123-" opens a
// multi-line reply. Bytes may come in any pieces; memory stays bounded
// however long a line or a reply is.
class ReplyReader {
public:
    static constexpr std::size_t MaxLineLength = 8192;  // longer lines are cut, the rest skipped
    static constexpr std::size_t MaxReplyText = 65536;  // further lines of a huge reply are not kept

    // Throws FtpFailure(BadReply) for a line that cannot start a reply.
    void feed(std::string_view bytes);
    bool hasReply() const { return !ready_.empty(); }
    // Nothing fed is left unread: no reply, no piece of one.
    bool empty() const { return ready_.empty() && line_.empty() && !lineCut_ && !inMultiLine_; }
    Reply takeReply();

private:
    void endLine();

    std::string line_;
    bool lineCut_ = false;
    bool inMultiLine_ = false;
    Reply current_;
    std::deque<Reply> ready_;
};

}  // namespace quindo::engine
