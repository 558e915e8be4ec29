#pragma once

#include <boost/json/fwd.hpp>

namespace marvolt::core {

/// Compares two JSON values by value: numbers by numeric value (1 == 1.0), false == 0 and
/// true == 1, text only with text, arrays element by element, objects whatever their order.
bool jsonEquals(const boost::json::value& a, const boost::json::value& b);

}  // namespace marvolt::core
