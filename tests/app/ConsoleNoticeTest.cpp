/*
 * Pins the start notice word for word, including its blank lines and the port in the page address,
 * and checks that the window's texts say the same.
 */
#include "marvolt/app/ConsoleNotice.hpp"

#include <gtest/gtest.h>

using marvolt::app::consoleNotice;
using marvolt::app::noticeTexts;
using marvolt::app::pageAddress;

TEST(ConsoleNotice, HasTheSevenLines)
{
    // MARVOLT_VERSION is a string literal that the compiler joins to its neighbours, so a new
    // version needs no edit here.
    EXPECT_EQ(consoleNotice("2359"),
              "\n"
              "Thank you for using Marvolt version " MARVOLT_VERSION
              "\n"
              "Visit https://marvolt.example.org for more information.\n"
              "Like this software? Consider making a donation. Visit https://marvolt.example.org/donate\n"
              "\n"
              "Open http://localhost:2359 in Firefox or Chrome to use Marvolt\n"
              "Press ctrl+c to exit\n");
}

TEST(ConsoleNotice, ShowsThePortAsGiven)
{
    EXPECT_EQ(pageAddress("8080"), "http://localhost:8080");
    const std::string notice = consoleNotice("8080");
    EXPECT_NE(notice.find("\n\nOpen http://localhost:8080 in Firefox or Chrome to use Marvolt\nPress"),
              std::string::npos);
    // The port used in the test above must not show up when another is given.
    EXPECT_EQ(notice.find("2359"), std::string::npos);
}

TEST(ConsoleNotice, SharesItsLinesWithTheWindow)
{
    const auto texts = noticeTexts("8080");
    // These texts carry no line ends; consoleNotice has them between its lines.
    EXPECT_EQ(texts.versionText, "Thank you for using Marvolt version " MARVOLT_VERSION);
    EXPECT_EQ(texts.linkInfo, "Visit https://marvolt.example.org for more information.");
    EXPECT_EQ(texts.donationInfo,
              "Like this software? Consider making a donation. Visit https://marvolt.example.org/donate");
    EXPECT_EQ(texts.usageInfo, "Open http://localhost:8080 in Firefox or Chrome to use Marvolt");
}
