/*
 * Compares JSON values by meaning rather than by stored kind. jsonEquals sends a pair of numbers
 * or booleans to numbersEqual, which compares without rounding either side. Other pairs must share
 * a kind, and arrays and objects call jsonEquals again for their children until a difference ends
 * the walk. The recursion goes as deep as the values nest.
 */
#include "marvolt/core/JsonEquality.hpp"

#include <boost/json/value.hpp>

#include <cmath>
#include <cstdint>

namespace marvolt::core {

namespace json = boost::json;

namespace {

bool isNumeric(const json::value& v)
{
    return v.is_number() || v.is_bool();
}

// Booleans take part as the integers 0 and 1.
std::int64_t asInteger(const json::value& v)
{
    return v.is_bool() ? (v.get_bool() ? 1 : 0) : v.get_int64();
}

// The sign is tested first: converted to unsigned, -1 would equal 2^64 - 1.
bool intEqualsUnsigned(std::int64_t i, std::uint64_t u)
{
    return i >= 0 && static_cast<std::uint64_t>(i) == u;
}

// Exact: the double must be a whole number inside the 64-bit range before it is converted.
bool doubleEqualsInt(double d, std::int64_t i)
{
    constexpr double twoTo63 = 9223372036854775808.0;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. 2^63
    // itself is left out because converting it to int64 is undefined.
    if (!(d >= -twoTo63 && d < twoTo63) || std::trunc(d) != d) {
        return false;
    }
    return static_cast<std::int64_t>(d) == i;
}

// As doubleEqualsInt, for 0 up to but not including 2^64; -0.0 passes and equals 0.
bool doubleEqualsUnsigned(double d, std::uint64_t u)
{
    constexpr double twoTo64 = 18446744073709551616.0;
    if (!(d >= 0 && d < twoTo64) || std::trunc(d) != d) {
        return false;
    }
    return static_cast<std::uint64_t>(d) == u;
}

bool numbersEqual(const json::value& a, const json::value& b)
{
    const bool aUnsigned = a.is_uint64();
    const bool bUnsigned = b.is_uint64();
    const bool aDouble = a.is_double();
    const bool bDouble = b.is_double();
    if (aDouble && bDouble) {
        return a.get_double() == b.get_double();
    }
    // Converting the integer to double instead would round: 2^53 + 1 would then equal
    // 9007199254740992.0.
    if (aDouble || bDouble) {
        const json::value& d = aDouble ? a : b;
        const json::value& other = aDouble ? b : a;
        return other.is_uint64() ? doubleEqualsUnsigned(d.get_double(), other.get_uint64())
                                 : doubleEqualsInt(d.get_double(), asInteger(other));
    }
    if (aUnsigned && bUnsigned) {
        return a.get_uint64() == b.get_uint64();
    }
    if (aUnsigned || bUnsigned) {
        return aUnsigned ? intEqualsUnsigned(asInteger(b), a.get_uint64())
                         : intEqualsUnsigned(asInteger(a), b.get_uint64());
    }
    return asInteger(a) == asInteger(b);
}

bool arraysEqual(const json::array& a, const json::array& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!jsonEquals(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

bool objectsEqual(const json::object& a, const json::object& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    // Keys are unique within an object, so with equal sizes, finding each member of a in b leaves
    // none of b unmatched.
    for (const auto& member : a) {
        const json::value* other = b.if_contains(member.key());
        if (other == nullptr || !jsonEquals(member.value(), *other)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool jsonEquals(const json::value& a, const json::value& b)
{
    if (isNumeric(a) && isNumeric(b)) {
        return numbersEqual(a, b);
    }
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
    case json::kind::null:
        return true;
    case json::kind::string:
        return a.get_string() == b.get_string();
    case json::kind::array:
        return arraysEqual(a.get_array(), b.get_array());
    case json::kind::object:
        return objectsEqual(a.get_object(), b.get_object());
    default:
        return false;  // numbers are handled above
    }
}

}  // namespace marvolt::core
