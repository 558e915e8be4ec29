#include "marvolt/web/CompressionOffer.hpp"

#include <algorithm>
#include <cctype>

namespace marvolt::web {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

/// Splits off the text before the first separator.
std::string_view take(std::string_view& text, char separator) {
    const std::size_t at = text.find(separator);
    const std::string_view head = text.substr(0, at);
    text = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
    return head;
}

}  // namespace

bool offersClientWindowChoice(std::string_view extensions) {
    while (!extensions.empty()) {
        std::string_view offer = take(extensions, ',');
        if (!equalIgnoringCase(trimmed(take(offer, ';')), "permessage-deflate")) continue;
        while (!offer.empty()) {
            std::string_view parameter = take(offer, ';');
            if (equalIgnoringCase(trimmed(take(parameter, '=')), "client_max_window_bits")) return true;
        }
        return false;
    }
    return false;
}

}  // namespace marvolt::web
