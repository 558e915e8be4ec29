#include "marvolt/web/CompressionOffer.hpp"

#include "marvolt/web/HeaderText.hpp"

#include <boost/beast/core/string.hpp>

#include <charconv>
#include <optional>

namespace marvolt::web {

namespace {

/// Splits off the text before the first separator.
std::string_view take(std::string_view& text, char separator)
{
    const std::size_t at = text.find(separator);
    const std::string_view head = text.substr(0, at);
    text = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
    return head;
}

/// The parameters of the first permessage-deflate offer; empty when there is none.
std::optional<std::string_view> firstDeflateOffer(std::string_view extensions)
{
    while (!extensions.empty()) {
        std::string_view offer = take(extensions, ',');
        if (boost::beast::iequals(trimmed(take(offer, ';')), "permessage-deflate")) return offer;
    }
    return std::nullopt;
}

/// The parameter of offer named name: its value (empty when it has none), or nullopt.
std::optional<std::string_view> parameterOf(std::string_view offer, std::string_view name)
{
    while (!offer.empty()) {
        std::string_view parameter = take(offer, ';');
        if (boost::beast::iequals(trimmed(take(parameter, '=')), name)) return trimmed(parameter);
    }
    return std::nullopt;
}

}  // namespace

bool offersClientWindowChoice(std::string_view extensions)
{
    const auto offer = firstDeflateOffer(extensions);
    return offer && parameterOf(*offer, "client_max_window_bits");
}

int offeredServerWindowBits(std::string_view extensions)
{
    const auto offer = firstDeflateOffer(extensions);
    if (!offer) return 0;
    const auto value = parameterOf(*offer, "server_max_window_bits");
    if (!value) return 0;
    std::string_view digits = *value;
    if (digits.size() >= 2 && digits.front() == '"' && digits.back() == '"')
        digits = digits.substr(1, digits.size() - 2);
    int bits = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    return error == std::errc{} && end == digits.data() + digits.size() ? bits : 0;
}

}  // namespace marvolt::web
