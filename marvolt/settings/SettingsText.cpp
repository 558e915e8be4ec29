/*
 * Writes a JSON value as indented, pure ASCII text and can tell beforehand whether that text stays
 * within a byte limit. appendValue picks the form by kind; for containers it calls appendArray or
 * appendObject, which call it back one level deeper. takeSize walks the same tree but adds up
 * lengths instead of building the text, so a change to the layout or the escapes has to be made on
 * both sides.
 */
#include "marvolt/settings/SettingsText.hpp"

#include "marvolt/settings/Utf8.hpp"

#include <boost/json/value.hpp>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace marvolt::settings {

namespace json = boost::json;

namespace {

constexpr std::size_t kIndentWidth = 4;

void appendValue(std::string& out, const json::value& value, std::size_t depth);

template <class Integer>
void appendInteger(std::string& out, Integer number)
{
    // The longest 64-bit integers take 20 characters, so to_chars cannot run out of room here.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

void appendHexEscape(std::string& out, char32_t unit)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    // Goes from the highest four bits to the lowest and keeps leading zeros, so E9 comes out as
    // 00e9. A unit above FFFF would lose its upper bits.
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(unit >> shift) & 0xF];
    }
}

void appendString(std::string& out, std::string_view text)
{
    out += '"';
    std::size_t position = 0;
    while (position < text.size()) {
        // nextCodePoint moves position past what it decoded, which is what ends the loop.
        const char32_t codePoint = nextCodePoint(text, position);
        switch (codePoint) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (codePoint >= 0x20 && codePoint < 0x7F) {
                out += static_cast<char>(codePoint);
            } else if (codePoint > 0xFFFF) {
                // A character beyond FFFF becomes a surrogate pair carrying ten bits each: U+1F600
                // has the offset F600 and is written as d83d and de00.
                const char32_t offset = codePoint - 0x10000;
                appendHexEscape(out, 0xD800 + (offset >> 10));
                appendHexEscape(out, 0xDC00 + (offset & 0x3FF));
            } else {
                appendHexEscape(out, codePoint);
            }
        }
    }
    out += '"';
}

void appendLineStart(std::string& out, std::size_t depth)
{
    out += '\n';
    out.append(depth * kIndentWidth, ' ');
}

void appendArray(std::string& out, const json::array& array, std::size_t depth)
{
    if (array.empty()) {
        // An empty array stays on one line, and takeSize counts the same two bytes for it.
        out += "[]";
        return;
    }
    out += '[';
    for (std::size_t index = 0; index < array.size(); ++index) {
        if (index > 0) {
            out += ',';
        }
        appendLineStart(out, depth + 1);
        appendValue(out, array[index], depth + 1);
    }
    appendLineStart(out, depth);
    out += ']';
}

void appendObject(std::string& out, const json::object& object, std::size_t depth)
{
    if (object.empty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& member : object) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendLineStart(out, depth + 1);
        appendString(out, member.key());
        out += ": ";
        appendValue(out, member.value(), depth + 1);
    }
    appendLineStart(out, depth);
    out += '}';
}

void appendValue(std::string& out, const json::value& value, std::size_t depth)
{
    switch (value.kind()) {
    case json::kind::null:
        out += "null";
        break;
    case json::kind::bool_:
        out += value.get_bool() ? "true" : "false";
        break;
    case json::kind::int64:
        appendInteger(out, value.get_int64());
        break;
    case json::kind::uint64:
        appendInteger(out, value.get_uint64());
        break;
    case json::kind::double_:
        out += writeSettingsDouble(value.get_double());
        break;
    case json::kind::string:
        appendString(out, value.get_string());
        break;
    case json::kind::array:
        appendArray(out, value.get_array(), depth);
        break;
    case json::kind::object:
        appendObject(out, value.get_object(), depth);
        break;
    }
}

/// Bytes of text in the file form: escapes for quotation marks and controls, \u escapes for
/// everything beyond ASCII (two for a character beyond U+FFFF). text is valid UTF-8.
std::size_t stringSize(std::string_view text)
{
    // The 2 stands for the quotation marks. A lead byte carries the whole cost of its character,
    // so "é" takes 2 + 6 = 8 bytes and nothing has to be decoded.
    std::size_t size = 2;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' ||
            byte == '\t') {
            size += 2;
        } else if (byte < 0x20 || byte == 0x7F) {
            size += 6;
        } else if (byte < 0x80) {
            size += 1;
        } else if (byte >= 0xF0) {
            size += 12;
        } else if (byte >= 0xC0) {
            size += 6;
        }  // continuation bytes add nothing
    }
    return size;
}

/// Takes the file-form size of value at depth from left; false once it does not fit.
bool takeSize(const json::value& value, std::size_t depth, std::size_t& left)
{
    const auto take = [&left](std::size_t bytes) {
        // Comparing before subtracting keeps left from wrapping round; a part that uses up the
        // rest exactly still fits.
        if (bytes > left) return false;
        left -= bytes;
        return true;
    };
    // Per element: its separator, line feed and indentation; then the closing line.
    const auto container = [&](std::size_t count) {
        // The leading 2 is the brackets. The last element has no comma, but the line feed before
        // the closing bracket makes up for it. For [1,2] at depth 0 this gives 2 + 2 * (2 + 4) + 0
        // = 14, and the two digits bring it to 16.
        return take(2 + count * (2 + (depth + 1) * kIndentWidth) + depth * kIndentWidth);
    };
    switch (value.kind()) {
    case json::kind::string:
        return take(stringSize(value.get_string()));
    case json::kind::array: {
        const json::array& array = value.get_array();
        if (array.empty()) return take(2);
        // The layout is charged before the elements, so an array too long to fit is refused
        // without being walked.
        if (!container(array.size())) return false;
        for (const json::value& element : array) {
            if (!takeSize(element, depth + 1, left)) return false;
        }
        return true;
    }
    case json::kind::object: {
        const json::object& object = value.get_object();
        if (object.empty()) return take(2);
        if (!container(object.size())) return false;
        for (const auto& member : object) {
            // The extra 2 is the colon and the space after the key.
            if (!take(stringSize(member.key()) + 2) || !takeSize(member.value(), depth + 1, left)) return false;
        }
        return true;
    }
    default: {
        // Scalars are short, so they are simply written and measured, which keeps number forms in
        // step with the writer.
        std::string scalar;
        appendValue(scalar, value, depth);
        return take(scalar.size());
    }
    }
}

}  // namespace

// depth is the level at which value is to stand inside a larger text; it widens the indentation of
// the inner lines. The walk stops at the first part that does not fit, and a text of exactly
// maxBytes fits. A number that is not finite throws here as it does in the writer.
bool fitsSettingsText(const json::value& value, std::size_t depth, std::size_t maxBytes)
{
    std::size_t left = maxBytes;
    return takeSize(value, depth, left);
}

std::string writeSettingsText(const json::value& value)
{
    std::string out;
    appendValue(out, value, 0);
    return out;
}

std::string writeSettingsDouble(double number)
{
    if (!std::isfinite(number)) {
        throw std::invalid_argument("a number that is not finite has no JSON form");
    }
    // Shortest round-trip digits, as d.ddde±x; laid out again below.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    std::string out;
    if (scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    const std::size_t exponentMark = scientific.find('e');
    const std::string_view mantissa = scientific.substr(0, exponentMark);
    std::string_view exponentText = scientific.substr(exponentMark + 1);
    const bool negativeExponent = exponentText.front() == '-';
    // from_chars accepts no plus sign, so the sign is cut off first and applied to the result
    // afterwards.
    exponentText.remove_prefix(1);  // the sign
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (negativeExponent) {
        exponent = -exponent;
    }

    // Very small and very large numbers keep the exponent: 0.00001 becomes 1e-05 and ten to the
    // 16th 1e+16, while 0.0001 is still written in plain digits.
    if (exponent < -4 || exponent >= 16) {
        out += mantissa;
        out += negativeExponent ? "e-" : "e+";
        if (exponentText.size() < 2) {
            out += '0';
        }
        out += exponentText;
        return out;
    }

    std::string digits;
    for (const char character : mantissa) {
        if (character != '.') {
            digits += character;
        }
    }
    if (exponent < 0) {
        out += "0.";
        // For 0.0025 the digits are 25 and the exponent is -3, so two zeros go between the point
        // and the digits.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    // An exponent of 3 means four digits before the point: 1.2345e+03 becomes 1234.5, and 1.2e+03
    // is filled up with zeros to 1200.0.
    const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= wholeDigits) {
        out += digits;
        out.append(wholeDigits - digits.size(), '0');
        // The ".0" keeps a whole double distinct from an integer in the text.
        out += ".0";
    } else {
        out.append(digits, 0, wholeDigits);
        out += '.';
        out.append(digits, wholeDigits);
    }
    return out;
}

}  // namespace marvolt::settings
