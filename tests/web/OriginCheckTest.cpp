/*
 * Pins down when sameOriginHandshake accepts a request: either there is no origin at all, or it is
 * an http origin whose host and port equal the host value, ignoring letter case.
 */
#include "marvolt/web/OriginCheck.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using marvolt::web::sameOriginHandshake;

namespace {

TEST(SameOriginHandshake, AcceptsNoOriginAndTheSameHostAndPort)
{
    EXPECT_TRUE(sameOriginHandshake(std::nullopt, "localhost:2359"));
    EXPECT_TRUE(sameOriginHandshake("http://localhost:2359", "localhost:2359"));
    EXPECT_TRUE(sameOriginHandshake("http://LocalHost:2359", "localhost:2359"));
    EXPECT_TRUE(sameOriginHandshake("http://192.168.1.5:2359", "192.168.1.5:2359"));
    EXPECT_TRUE(sameOriginHandshake("http://[::1]:2359", "[::1]:2359"));
    EXPECT_TRUE(sameOriginHandshake("http://venue", "venue"));
    EXPECT_TRUE(sameOriginHandshake("HTTP://venue", "venue"));
}

TEST(SameOriginHandshake, RefusesAnyOtherOrigin)
{
    // Among these, localhost:2359.evil.example would slip past a prefix comparison and
    // evil.example/localhost:2359 past a suffix one. The empty string is refused too, unlike an
    // absent origin.
    const std::string_view origins[] = {
        "http://evil.example:2359",
        "http://localhost:2360",
        "http://localhost",
        "null",
        "",
        "localhost:2359",
        "http://",
        "http://localhost:2359.evil.example",
        "http://evil.example/localhost:2359",
        "https://localhost:2359",
        "chrome-extension://localhost:2359",
        "ws://localhost:2359",
        "file://localhost:2359",
    };
    for (const std::string_view origin : origins) {
        EXPECT_FALSE(sameOriginHandshake(origin, "localhost:2359")) << origin;
    }
    // With an empty host value even a well-formed origin is refused.
    EXPECT_FALSE(sameOriginHandshake("http://localhost:2359", ""));
}

}  // namespace
