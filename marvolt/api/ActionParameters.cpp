/*
 * Merges the parameters of one action into a single JSON object and reads them out by kind. The
 * typed readers share one pattern: a missing or null value gives an empty result, and a value of
 * the wrong kind throws BadParameter with the parameter's name. They call has first, which is why
 * at() finds its member. Range limits come from the caller.
 */
#include "marvolt/api/ActionParameters.hpp"

#include "marvolt/show/Numbers.hpp"
#include "marvolt/web/Routes.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace marvolt::api {

namespace json = boost::json;

namespace {

/// Form decoding: "+" is a space, %XX a byte.
std::string formDecode(std::string_view text)
{
    std::string spaced(text);
    // Done before the percent decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a
    // b+c".
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return web::percentDecode(spaced);
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    // Goes through unsigned char, because tolower is undefined for the negative values a plain
    // char can have.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

BadParameter::BadParameter(std::string_view name, std::string_view problem)
    : std::runtime_error(std::string(name) + ": " + std::string(problem))
{}

ActionParameters::ActionParameters(std::string_view query, const json::object& body)
{
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Cuts the pair off the front; the last pair leaves query empty, which ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const std::string key = formDecode(pair.substr(0, eq));
        // The first "=" divides, so "a=b=c" gives a the value "b=c", and a bare "a" gives it an
        // empty text. For a repeated name the last pair wins.
        values_[key] = eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
    }
    // Comes last so that the body overrides the query. A null in the body does so too, and the
    // parameter then counts as missing.
    for (const auto& member : body) values_[member.key()] = member.value();
}

ActionParameters::ActionParameters(json::object values) : values_(std::move(values)) {}

bool ActionParameters::has(std::string_view name) const
{
    const json::value* value = values_.if_contains(name);
    return value != nullptr && !value->is_null();
}

std::optional<double> ActionParameters::number(std::string_view name, double min, double max) const
{
    if (!has(name)) return std::nullopt;
    const json::value& value = values_.at(name);
    std::optional<double> number;
    if (const json::string* text = value.if_string()) {
        // An empty text is not a missing value: number stays unset and the check below throws.
        if (!text->empty()) number = show::numberFromText(*text);
    } else {
        number = show::numberOf(value);
    }
    // NaN has to be caught here, since both range comparisons would be false for it and let it
    // through.
    if (!number || !std::isfinite(*number)) throw BadParameter(name, "not a number");
    if (*number < min || *number > max) {
        throw BadParameter(name, "out of range (" + show::numberText(min) + " to " + show::numberText(max) + ")");
    }
    return number;
}

std::optional<bool> ActionParameters::flag(std::string_view name) const
{
    if (!has(name)) return std::nullopt;
    const json::value& value = values_.at(name);
    if (value.is_bool()) return value.get_bool();
    if (const std::optional<double> number = show::numberOf(value)) {
        // Any other number, such as 2, falls through to the throw at the end.
        if (*number == 0 || *number == 1) return *number == 1;
    }
    if (const json::string* text = value.if_string()) {
        const std::string word = lowered(*text);
        if (word == "true" || word == "on" || word == "yes" || word == "1") return true;
        if (word == "false" || word == "off" || word == "no" || word == "0") return false;
    }
    throw BadParameter(name, "not true or false");
}

std::optional<std::string> ActionParameters::text(std::string_view name) const
{
    if (!has(name)) return std::nullopt;
    const json::string* text = values_.at(name).if_string();
    if (text == nullptr) throw BadParameter(name, "not a text");
    return std::string(*text);
}

std::optional<std::string> ActionParameters::name(std::string_view name) const
{
    if (!has(name)) return std::nullopt;
    const json::value& value = values_.at(name);
    // Lets an id be sent as a number or as a text; whatever is neither is refused by text().
    if (const std::optional<double> number = show::numberOf(value)) return show::numberText(*number);
    return text(name);
}

}  // namespace marvolt::api
