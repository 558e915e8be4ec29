#pragma once

#include <string>
#include <string_view>

namespace marvolt::app {

/// "http://", the loopback host name, ":" and the port as given.
std::string pageAddress(std::string_view portText);

/// The four lines that the console notice and the launcher window share.
struct NoticeTexts {
    std::string versionText;   ///< "Thank you for using Marvolt version 1.1.0"
    std::string linkInfo;      ///< "Visit ... for more information."
    std::string donationInfo;  ///< "Like this software? ... Visit ..."
    std::string usageInfo;     ///< "Open http://...:port in Firefox or Chrome to use Marvolt"
};
NoticeTexts noticeTexts(std::string_view portText);

/// The seven lines of the console notice, each ended by a line feed.
std::string consoleNotice(std::string_view portText);

/// Prints the console notice on standard output.
void printNonGuiHints(std::string_view portText);

}  // namespace marvolt::app
