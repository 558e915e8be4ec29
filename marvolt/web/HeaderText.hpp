#pragma once

#include <string_view>

namespace marvolt::web {

/// An item of a header value without the blanks (spaces and tabs) around it.
inline std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace marvolt::web
