// The control connection's reply splitter on any bytes, in any pieces: the
// replies, and the line it fails on, must not depend on how the bytes were
// split, and every reply stays within the reader's bounds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/engine/FtpFailure.h"
#include "connection/engine/ReplyReader.h"

using quindo::engine::FtpFailure;
using quindo::engine::Reply;
using quindo::engine::ReplyReader;

namespace {

struct Outcome {
    std::vector<Reply> replies;
    bool failed = false;
    std::string badLine;
};

void drain(ReplyReader& reader, Outcome& outcome)
{
    while (reader.hasReply())
        outcome.replies.push_back(reader.takeReply());
}

// Feeds the bytes in pieces of 1 to 16 bytes chosen by seed, or whole when seed is 0.
Outcome readAll(std::string_view bytes, std::uint8_t seed)
{
    ReplyReader reader;
    Outcome outcome;
    std::uint32_t state = seed;
    try {
        while (!bytes.empty()) {
            state = state * 1103515245u + 12345u;
            const std::size_t piece = seed == 0 ? bytes.size() : 1 + (state >> 16) % 16;
            reader.feed(bytes.substr(0, piece));
            bytes.remove_prefix(std::min(piece, bytes.size()));
            drain(reader, outcome);
        }
    } catch (const FtpFailure& failure) {
        outcome.failed = true;
        outcome.badLine = failure.serverReply();
    }
    drain(reader, outcome);
    return outcome;
}

bool same(const Outcome& a, const Outcome& b)
{
    if (a.failed != b.failed || a.badLine != b.badLine || a.replies.size() != b.replies.size())
        return false;
    for (std::size_t i = 0; i < a.replies.size(); ++i) {
        if (a.replies[i].code != b.replies[i].code || a.replies[i].text != b.replies[i].text)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Outcome whole = readAll(bytes, 0);
    const Outcome pieces = readAll(bytes, static_cast<std::uint8_t>(data[0] | 1));
    if (!same(whole, pieces))
        __builtin_trap();
    for (const Reply& reply : whole.replies) {
        if (reply.code < 100 || reply.code > 599)
            __builtin_trap();
        if (reply.text.size() > ReplyReader::MaxReplyText + ReplyReader::MaxLineLength)
            __builtin_trap();
        if (reply.text.compare(0, 3, std::to_string(reply.code)) != 0)
            __builtin_trap();
    }
    if (whole.badLine.size() > ReplyReader::MaxLineLength)
        __builtin_trap();
    return 0;
}
