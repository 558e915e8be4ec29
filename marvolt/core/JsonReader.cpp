/*
 * Parses one JSON text into a value, converting floating-point numbers a second time from their
 * own characters. readJson drives a basic_parser, which calls ExactNumberHandler for the pieces it
 * recognises. The handler pushes finished values on a stack, and the end of an array or object
 * gathers its children from there, so that one value remains for the whole document. A handler
 * method that returns false must have set the error first.
 */
#include "marvolt/core/JsonReader.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/value_stack.hpp>
#include <boost/system/system_error.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace marvolt::core {

namespace json = boost::json;

namespace {

// Builds the value as json::parser does, except that every floating-point number is read
// again from its own text: the library's fast conversion is sometimes one unit off.
class ExactNumberHandler {
public:
    // basic_parser requires these limits of its handler and reports an error when a text exceeds
    // them.
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    ExactNumberHandler(unsigned char* buffer, std::size_t size) : stack(json::storage_ptr(), buffer, size) {}

    json::value_stack stack;

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }
    bool on_object_begin(json::error_code&) { return true; }
    bool on_object_end(std::size_t size, json::error_code&)
    {
        // Takes the last size key and value pairs off the stack as one object; of duplicate keys
        // the last one stays.
        stack.push_object(size);
        return true;
    }
    bool on_array_begin(json::error_code&) { return true; }
    bool on_array_end(std::size_t size, json::error_code&)
    {
        stack.push_array(size);
        return true;
    }
    bool on_key_part(json::string_view part, std::size_t, json::error_code&)
    {
        stack.push_chars(part);
        return true;
    }
    bool on_key(json::string_view last, std::size_t, json::error_code&)
    {
        stack.push_key(last);
        return true;
    }
    bool on_string_part(json::string_view part, std::size_t, json::error_code&)
    {
        stack.push_chars(part);
        return true;
    }
    bool on_string(json::string_view last, std::size_t, json::error_code&)
    {
        stack.push_string(last);
        return true;
    }
    // Keeps the text, since on_double needs all of it: 12.5 split as 12. and 5 is joined again
    // there.
    bool on_number_part(json::string_view part, json::error_code&)
    {
        numberText_.append(part.data(), part.size());
        return true;
    }
    bool on_int64(std::int64_t number, json::string_view, json::error_code&)
    {
        // An integer arrives already exact; its parts are dropped so that they do not begin the
        // next number's text.
        numberText_.clear();
        stack.push_int64(number);
        return true;
    }
    bool on_uint64(std::uint64_t number, json::string_view, json::error_code&)
    {
        numberText_.clear();
        stack.push_uint64(number);
        return true;
    }
    bool on_double(double approximate, json::string_view last, json::error_code& error)
    {
        std::string_view text(last.data(), last.size());
        if (!numberText_.empty()) {
            numberText_.append(last.data(), last.size());
            text = numberText_;
        }
        double exact = 0;
        const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), exact);
        numberText_.clear();
        // from_chars reports the same status at both ends of the range, so the approximation tells
        // them apart: for 1e-400 it is a finite zero, for 1e400 it is infinite.
        if (status == std::errc::result_out_of_range && std::isfinite(approximate)) {
            exact = approximate;  // underflow: the library's zero is the right value
        } else if (status == std::errc::result_out_of_range) {
            error = json::error::exponent_overflow;
            return false;
        } else if (status != std::errc() || end != text.data() + text.size()) {
            error = json::error::syntax;
            return false;
        }
        stack.push_double(exact);
        return true;
    }
    bool on_bool(bool flag, json::error_code&)
    {
        stack.push_bool(flag);
        return true;
    }
    bool on_null(json::error_code&)
    {
        stack.push_null();
        return true;
    }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

private:
    std::string numberText_;  // the earlier parts of a number split across input chunks
};

}  // namespace

json::value readJson(std::string_view text, std::size_t maxDepth)
{
    unsigned char buffer[4096];
    json::parse_options options;
    options.max_depth = maxDepth;
    json::basic_parser<ExactNumberHandler> parser(options, buffer, sizeof buffer);
    // The stack needs a reset before it can build. The finished value uses the default memory
    // resource, not the local buffer, so it may be returned.
    parser.handler().stack.reset();

    json::error_code error;
    // false says that no more input follows, so an unfinished text is an error. Text after the
    // value is not: for 1 2 the parser stops before the 2, and the check on used refuses it.
    const std::size_t used = parser.write_some(false, text.data(), text.size(), error);
    if (!error && used < text.size()) {
        error = json::error::extra_data;
    }
    if (error) {
        throw boost::system::system_error(error);
    }
    return parser.handler().stack.release();
}

}  // namespace marvolt::core
