#pragma once

#include "marvolt/show/TimeTexts.hpp"

namespace marvolt::channel {
struct Hub;
}

namespace marvolt::api {

/// The shared time now in milliseconds, as the displays count it.
show::Millis sharedNow(const channel::Hub& hub);

}  // namespace marvolt::api
