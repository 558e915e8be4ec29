/*
 * Checks how a WebSocket extension header is read before compression is agreed. Both functions
 * look only at the first permessage-deflate offer: one tells whether it lets the server choose the
 * client's window, the other gives the window bits asked of the server, with 0 for none.
 */
#include "marvolt/web/CompressionOffer.hpp"

#include <gtest/gtest.h>

#include <string_view>

using marvolt::web::offeredServerWindowBits;
using marvolt::web::offersClientWindowChoice;

namespace {

TEST(OffersClientWindowChoice, ReadsTheFirstPermessageDeflateOffer)
{
    // Case and blanks around the semicolon do not matter, but the parameter name must match in
    // full. Other extensions are skipped, and their parameters do not count for the offer that
    // follows.
    const std::pair<std::string_view, bool> cases[] = {
        {"permessage-deflate; client_max_window_bits", true},  // Chromium, ws
        {"permessage-deflate; client_max_window_bits=12", true},
        {"Permessage-Deflate ;Client_Max_Window_Bits", true},
        {"permessage-deflate", false},  // Firefox
        {"permessage-deflate; server_max_window_bits=10", false},
        {"permessage-deflate, permessage-deflate; client_max_window_bits", false},
        {"x-other; client_max_window_bits, permessage-deflate", false},
        {"x-other, permessage-deflate; client_max_window_bits", true},
        {"permessage-deflate; client_max_window_bitsx", false},
        {"", false},
    };
    for (const auto& [header, expected] : cases) {
        EXPECT_EQ(offersClientWindowChoice(header), expected) << header;
    }
}

TEST(OfferedServerWindowBits, ReadsTheFirstPermessageDeflateOffer)
{
    // A parameter without a value, or with one that is not a number, gives 0 like an absent one.
    // Quotes and blanks around the value are accepted, so "12" in quotes reads as 12.
    const std::pair<std::string_view, int> cases[] = {
        {"permessage-deflate; server_max_window_bits=8", 8},
        {"permessage-deflate;Server_Max_Window_Bits = 10 ; client_max_window_bits", 10},
        {"permessage-deflate; server_max_window_bits=\"12\"", 12},
        {"permessage-deflate; server_max_window_bits", 0},
        {"permessage-deflate; server_max_window_bits=x", 0},
        {"permessage-deflate; client_max_window_bits", 0},
        {"permessage-deflate, permessage-deflate; server_max_window_bits=8", 0},
        {"x-other; server_max_window_bits=8", 0},
        {"", 0},
    };
    for (const auto& [header, expected] : cases) {
        EXPECT_EQ(offeredServerWindowBits(header), expected) << header;
    }
}

}  // namespace
