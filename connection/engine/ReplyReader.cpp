/*
 * Builds replies from control-connection bytes. feed() gathers each line, cut at MaxLineLength,
 * and endLine() decides whether the line opens, continues or closes a reply. Finished replies
 * queue up for takeReply().
 */
#include "connection/engine/ReplyReader.h"

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"

namespace quindo::engine {

namespace {

bool startsWithCode(std::string_view line)
{
    return line.size() >= 3 && line[0] >= '1' && line[0] <= '5' && line[1] >= '0' && line[1] <= '9' && line[2] >= '0'
        && line[2] <= '9';
}

}  // namespace

void ReplyReader::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto lf = bytes.find('\n');
        const auto piece = bytes.substr(0, lf);
        if (!lineCut_) {
            // The part beyond the room is dropped, and once a line is cut, the rest of it up to
            // its '\n' is skipped.
            const auto room = MaxLineLength - line_.size();
            if (piece.size() > room) {
                line_.append(piece.substr(0, room));
                lineCut_ = true;
            } else {
                line_.append(piece);
            }
        }
        if (lf == std::string_view::npos)
            return;
        bytes.remove_prefix(lf + 1);
        endLine();
    }
}

Reply ReplyReader::takeReply()
{
    // Callable only while hasReply() is true; front() on an empty deque is undefined.
    Reply reply = std::move(ready_.front());
    ready_.pop_front();
    return reply;
}

void ReplyReader::endLine()
{
    std::string line = std::move(line_);
    line_.clear();
    lineCut_ = false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    const bool coded = startsWithCode(line);
    // A reply ends at "ddd" alone or "ddd ". Inside a multi-line reply only a last-line form with
    // the opening code ends it, so lines with other codes in between are kept as text.
    const bool last = coded && (line.size() == 3 || line[3] == ' ');
    if (!inMultiLine_) {
        if (!coded || !(last || line[3] == '-')) {
            throw FtpFailure(FtpError::BadReply, "the server sent a line that is not an FTP reply", line);
        }
        current_ = Reply{std::stoi(line.substr(0, 3)), {}};
        inMultiLine_ = !last;
    } else if (last && std::stoi(line.substr(0, 3)) == current_.code) {
        inMultiLine_ = false;
    }
    // A line that would bring the text to MaxReplyText is not kept, but the reply still ends and
    // is queued at its last line.
    if (current_.text.size() + line.size() < MaxReplyText) {
        if (!current_.text.empty())
            current_.text += '\n';
        current_.text += line;
    }
    if (!inMultiLine_)
        ready_.push_back(std::move(current_));
}

}  // namespace quindo::engine
