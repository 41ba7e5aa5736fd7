/*
 * Checks ReplyReader, which turns raw control-channel bytes into FTP replies. feed() takes pieces
 * of any size, hasReply() reports whether a complete reply is queued, and takeReply() removes the
 * oldest one. A reply carries its numeric code and its lines, joined by '\n' with the CR/LF
 * endings removed. A table of cases covers framing, one test covers first lines that make feed()
 * throw FtpFailure with BadReply, and two tests cover the MaxLineLength and MaxReplyText bounds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/ReplyReader.h"

namespace quindo::testing {
namespace {

using namespace engine;

// An empty replies list means the pieces must leave nothing complete, as in incomplete_is_held.
struct ReaderCase {
    const char* name;
    std::vector<std::string> pieces;  // fed one after another
    std::vector<Reply> replies;       // expected, in order
};

class ReplyReaderCases : public ::testing::TestWithParam<ReaderCase> { };

TEST_P(ReplyReaderCases, SplitsTheStreamIntoReplies)
{
    ReplyReader reader;
    for (const auto& piece : GetParam().pieces)
        reader.feed(piece);
    for (const auto& expected : GetParam().replies) {
        ASSERT_TRUE(reader.hasReply());
        const Reply got = reader.takeReply();
        EXPECT_EQ(got.code, expected.code);
        EXPECT_EQ(got.text, expected.text);
    }
    // Once the expected replies are taken, nothing may remain, so a reply split in two or an extra
    // reply fails the case.
    EXPECT_FALSE(reader.hasReply());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyReaderCases,
    ::testing::Values(
        ReaderCase{"single", {"220 ready\r\n"}, {{220, "220 ready"}}},
        ReaderCase{"bare_lf", {"250 ok\n"}, {{250, "250 ok"}}}, ReaderCase{"code_only", {"200\r\n"}, {{200, "200"}}},
        ReaderCase{"multi_line", {"211-Features:\r\n UTF8\r\n211 End\r\n"}, {{211, "211-Features:\n UTF8\n211 End"}}},
        // Inner lines may start with digits, even another code followed by a space.
        ReaderCase{"multi_line_inner_codes",
                   {"220-Welcome\r\n123 not the end\r\n220-still not\r\n220 ready\r\n"},
                   {{220, "220-Welcome\n123 not the end\n220-still not\n220 ready"}}},
        ReaderCase{"split_everywhere", {"2", "2", "0 r", "eady\r", "\n"}, {{220, "220 ready"}}},
        ReaderCase{"several_in_one_read",
                   {"150 Opening\r\n226 Done\r\n250 Ok\r\n"},
                   {{150, "150 Opening"}, {226, "226 Done"}, {250, "250 Ok"}}},
        ReaderCase{"incomplete_is_held", {"226 Do"}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(ReplyReader, RejectsLinesThatCannotStartAReply)
{
    // In order: no code, a two-digit code, a first digit of 6, no separator after the code, and an
    // empty line.
    for (const std::string line : {"hello\r\n", "22 short\r\n", "620 bad class\r\n", "220x\r\n", "\r\n"}) {
        ReplyReader reader;
        try {
            reader.feed(line);
            ADD_FAILURE() << "accepted: " << line;
        } catch (const FtpFailure& failure) {
            EXPECT_EQ(failure.code(), FtpError::BadReply) << line;
        }
    }
}

TEST(ReplyReader, CutsOverLongLinesAndKeepsReadingReplies)
{
    ReplyReader reader;
    const std::string huge(1'000'000, 'x');
    reader.feed("250 " + huge);
    reader.feed(huge + "\r\n226 next\r\n");
    ASSERT_TRUE(reader.hasReply());
    const Reply first = reader.takeReply();
    EXPECT_EQ(first.code, 250);
    // The text is cut to exactly MaxLineLength although the line arrives over two feeds, and
    // reading resumes at the 226 reply after it.
    EXPECT_EQ(first.text.size(), ReplyReader::MaxLineLength);
    ASSERT_TRUE(reader.hasReply());
    EXPECT_EQ(reader.takeReply().code, 226);
}

TEST(ReplyReader, BoundsTheTextOfAnEndlessMultiLineReply)
{
    ReplyReader reader;
    reader.feed("211-start\r\n");
    // The continuation lines add up to far more text than a real reply, yet the 211 line still
    // closes the reply and its text stays within MaxReplyText.
    for (int i = 0; i < 20000; ++i)
        reader.feed(" feature line number " + std::to_string(i) + "\r\n");
    reader.feed("211 End\r\n");
    ASSERT_TRUE(reader.hasReply());
    const Reply reply = reader.takeReply();
    EXPECT_EQ(reply.code, 211);
    EXPECT_LE(reply.text.size(), ReplyReader::MaxReplyText);
}

}  // namespace
}  // namespace quindo::testing
