#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marvolt::core {

/// A cursor over a text for the readers of fixed forms (time texts, start times): each step
/// looks at the next characters only, so reading takes one pass and no recursion whatever the
/// text holds. A reader that fails leaves the position anywhere.
class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text) {}

    /// Whether the whole text has been read.
    bool atEnd() const { return pos_ == text_.size(); }
    /// How many characters have been read.
    std::size_t position() const { return pos_; }
    /// Whether the next character is c.
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    /// Whether the next character is a digit.
    bool peekDigit() const { return pos_ < text_.size() && isDigit(text_[pos_]); }

    /// Takes c if it comes next.
    bool take(char c)
    {
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }

    /// Takes the next character if it is one of chars.
    bool takeAny(std::string_view chars)
    {
        if (pos_ >= text_.size() || chars.find(text_[pos_]) == std::string_view::npos) return false;
        ++pos_;
        return true;
    }

    /// Takes text if it comes next.
    bool takeText(std::string_view text)
    {
        if (text_.substr(pos_, text.size()) != text) return false;
        pos_ += text.size();
        return true;
    }

    /// Takes the blanks that come next: ASCII white space, and the no-break spaces (U+00A0,
    /// U+202F) that a 12-hour time may have before its AM or PM.
    void skipBlanks()
    {
        while (takeAny(" \t\n\r\f\v") || takeText("\xC2\xA0") || takeText("\xE2\x80\xAF")) {
        }
    }

    /// Reads the ASCII letters that come next, in lower case; empty when there are none or
    /// more than maxCount.
    std::optional<std::string> word(std::size_t maxCount)
    {
        std::string letters;
        while (pos_ < text_.size() && isLetter(text_[pos_])) {
            if (letters.size() == maxCount) return std::nullopt;
            letters.push_back(static_cast<char>(text_[pos_] | 0x20));
            ++pos_;
        }
        if (letters.empty()) return std::nullopt;
        return letters;
    }

    /// Reads between minCount and maxCount digits, as many as there are.
    std::optional<int> digits(std::size_t minCount, std::size_t maxCount)
    {
        std::size_t count = 0;
        int value = 0;
        while (count < maxCount && peekDigit()) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++count;
        }
        if (count < minCount) return std::nullopt;
        return value;
    }

    /// Reads 1 to maxCount (at most 9) digits as a fraction, in units of 10^-maxCount.
    std::optional<int> fraction(std::size_t maxCount = 6)
    {
        const std::size_t start = pos_;
        std::optional<int> value = digits(1, maxCount);
        if (!value) return std::nullopt;
        for (std::size_t count = pos_ - start; count < maxCount; ++count) *value *= 10;
        return value;
    }

    /// Reads one to two digits no greater than max.
    std::optional<int> field(int max)
    {
        const std::optional<int> value = digits(1, 2);
        if (!value || *value > max) return std::nullopt;
        return value;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace marvolt::core
