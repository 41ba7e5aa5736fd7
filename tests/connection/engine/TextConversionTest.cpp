/*
 * Checks the two line-end converters against tables of network and local text, feeding each input
 * in two pieces cut at every position. Network to local turns CRLF into LF and keeps lone CRs,
 * including one at the very end. Local to network turns LF into CRLF without doubling a CR already
 * before it.
 */
#include <gtest/gtest.h>

#include <string>

#include "connection/engine/TextConversion.h"

namespace quindo::testing {
namespace {

using namespace engine;

struct TextCase {
    std::string network;
    std::string local;
};

// Each case is also fed cut in two at every position, since a line end may
// straddle two reads.
template <class Converter>
std::string convertInTwo(const std::string& in, std::size_t cut)
{
    Converter converter;
    std::string out;
    converter.convert(std::string_view(in).substr(0, cut), out);
    converter.convert(std::string_view(in).substr(cut), out);
    // finish is called only for a converter that has one, checked at compile time by the requires
    // expression.
    if constexpr (requires { converter.finish(out); })
        converter.finish(out);
    return out;
}

TEST(TextConversion, NetworkToLocal)
{
    const TextCase cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},         {"a\nb", "a\nb"},   {"lone\rcr\r\n", "lone\rcr\n"},
        {"ends in cr\r", "ends in cr\r"}, {"\r\r\n", "\r\n"}, {"", ""},
    };
    for (const auto& c : cases) {
        // Cuts run from 0 to the full size, so each whole input is also fed with an empty piece
        // before or after it.
        for (std::size_t cut = 0; cut <= c.network.size(); ++cut) {
            EXPECT_EQ(convertInTwo<CrLfToLf>(c.network, cut), c.local) << c.network << " cut at " << cut;
        }
    }
}

TEST(TextConversion, LocalToNetwork)
{
    const TextCase cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},   {"mixed\r\nends\r\n", "mixed\r\nends\n"}, {"\r\n\r\n", "\n\r\n"},
        {"cr\ralone", "cr\ralone"}, {"no line end", "no line end"},           {"", ""},
    };
    for (const auto& c : cases) {
        for (std::size_t cut = 0; cut <= c.local.size(); ++cut) {
            EXPECT_EQ(convertInTwo<LfToCrLf>(c.local, cut), c.network) << c.local << " cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace quindo::testing
