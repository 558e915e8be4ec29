#pragma once

#include <boost/json/fwd.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace marvolt::show {

/// The roles an operator gives displays, in the order lists offer them.
inline constexpr std::string_view kRoles[] = {"stage", "confidence", "backstage", "audience"};

bool isRole(std::string_view name);

/// A display's role as the schedule keeps it with the display's choices ("displays", by
/// handle); empty when it has none.
std::string roleOf(const boost::json::value& schedule, std::string_view handle);

/// A target list that cannot be read: why.
class BadTargets : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// Who a message, a blackout or a timer is for (`to`): roles and display handles, without
/// repeats, in the order given; empty for every display. Reads a list of texts, or one text
/// of names separated by commas or blanks ("all" alone: every display). At most most names.
std::vector<std::string> readTargets(const boost::json::value& to, std::size_t most);

/// Whether targets (empty: every display) reach the display with handle and role.
bool reaches(const std::vector<std::string>& targets, std::string_view handle, std::string_view role);

}  // namespace marvolt::show
