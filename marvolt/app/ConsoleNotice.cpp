/*
 * Composes the texts that tell a user where to find the page, from the port text as given.
 * noticeTexts makes the shared lines, consoleNotice lays them out with blank lines and the exit
 * hint, and printNonGuiHints writes the result.
 */
#include "marvolt/app/ConsoleNotice.hpp"

#include "marvolt/app/ProgramValues.hpp"

#include <iostream>

namespace marvolt::app {

std::string pageAddress(std::string_view portText)
{
    std::string address = "http://";
    address.append(kLoopbackHost).append(":").append(portText);
    return address;
}

NoticeTexts noticeTexts(std::string_view portText)
{
    NoticeTexts texts;
    texts.versionText.append("Thank you for using Marvolt version ").append(VERSION);
    texts.linkInfo.append("Visit ").append(kInfoPageAddress).append(" for more information.");
    texts.donationInfo.append("Like this software? Consider making a donation. Visit ").append(kDonationPageAddress);
    texts.usageInfo.append("Open ").append(pageAddress(portText)).append(" in Firefox or Chrome to use Marvolt");
    return texts;
}

std::string consoleNotice(std::string_view portText)
{
    const NoticeTexts texts = noticeTexts(portText);
    // This blank line and the one before the usage line count towards the notice's seven.
    std::string notice = "\n";
    notice.append(texts.versionText).append("\n");
    notice.append(texts.linkInfo).append("\n");
    notice.append(texts.donationInfo).append("\n");
    notice.append("\n");
    notice.append(texts.usageInfo).append("\n");
    notice.append("Press ctrl+c to exit\n");
    return notice;
}

void printNonGuiHints(std::string_view portText)
{
    // Flushed so that the notice shows at once, even when output is buffered and the program keeps
    // running.
    std::cout << consoleNotice(portText) << std::flush;
}

}  // namespace marvolt::app
