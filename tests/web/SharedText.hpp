#pragma once

#include "marvolt/registry/Connection.hpp"

#include <memory>
#include <string>
#include <utility>

namespace marvolt::web::testing {

/// A message text as the queue holds it.
inline registry::SharedText shared(std::string text)
{
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace marvolt::web::testing
