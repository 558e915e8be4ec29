#pragma once

#include <boost/json/object.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace marvolt::api {

/// A parameter that is missing where needed, or not of its kind: answered with 400.
class BadParameter : public std::runtime_error {
public:
    BadParameter(std::string_view name, std::string_view problem);
};

/// The parameters of one action: the members of the JSON body over those of the query string
/// (whose values are all texts). Numbers and flags may come as texts.
class ActionParameters {
public:
    /// Reads the query string ("a=1&b=x%20y"); the body's members take precedence.
    ActionParameters(std::string_view query, const boost::json::object& body);
    /// Parameters given directly (OSC).
    explicit ActionParameters(boost::json::object values);

    bool has(std::string_view name) const;
    /// A finite number (or numeric text) within [min, max]; empty when missing.
    std::optional<double> number(std::string_view name, double min, double max) const;
    /// true/false, "true"/"false", "on"/"off", "yes"/"no", 1/0; empty when missing.
    std::optional<bool> flag(std::string_view name) const;
    /// A text; empty when missing; numbers are not texts here.
    std::optional<std::string> text(std::string_view name) const;
    /// A text or a number's text (ids); empty when missing.
    std::optional<std::string> name(std::string_view name) const;

    const boost::json::object& values() const { return values_; }

private:
    boost::json::object values_;
};

}  // namespace marvolt::api
