/*
 * Converts text-mode line ends one buffer at a time. Each converter keeps one flag across calls,
 * so one object must see all of a stream's buffers in order, and CrLfToLf needs finish() after the
 * last buffer.
 */
#include "connection/engine/TextConversion.h"

namespace quindo::engine {

void CrLfToLf::convert(std::string_view in, std::string& out)
{
    if (in.empty())
        return;
    // A CR held from the previous buffer is settled by this buffer's first byte: "a\r" then "\nb"
    // gives "a", then "\nb", which together make "a\nb".
    if (pendingCr_) {
        pendingCr_ = false;
        if (in.front() == '\n') {
            out += '\n';
            in.remove_prefix(1);
        } else {
            out += '\r';
        }
    }
    while (!in.empty()) {
        const auto cr = in.find('\r');
        if (cr == std::string_view::npos) {
            out.append(in);
            return;
        }
        out.append(in.substr(0, cr));
        if (cr + 1 == in.size()) {
            pendingCr_ = true;
            return;
        }
        if (in[cr + 1] == '\n') {
            out += '\n';
            in.remove_prefix(cr + 2);
        } else {
            out += '\r';
            in.remove_prefix(cr + 1);
        }
    }
}

void CrLfToLf::finish(std::string& out)
{
    if (pendingCr_)
        out += '\r';
    pendingCr_ = false;
}

void LfToCrLf::convert(std::string_view in, std::string& out)
{
    if (in.empty())
        return;
    bool previousCr = lastWasCr_;
    // Only the last byte matters for the next buffer: "x\r" then "\ny" gives "x\r" then "\ny",
    // with no second CR, because at lf == 0 previousCr still holds the earlier buffer's end.
    lastWasCr_ = in.back() == '\r';
    while (!in.empty()) {
        const auto lf = in.find('\n');
        if (lf == std::string_view::npos) {
            out.append(in);
            return;
        }
        if (lf > 0)
            previousCr = in[lf - 1] == '\r';
        out.append(in.substr(0, lf));
        out.append(previousCr ? "\n" : "\r\n");
        previousCr = false;
        in.remove_prefix(lf + 1);
    }
}

}  // namespace quindo::engine
