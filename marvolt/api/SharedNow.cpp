/*
 * Divides the shared clock's tick count by 1000, keeping the fraction: 1500 ticks give 1.5 ms.
 */
#include "marvolt/api/SharedNow.hpp"

#include "marvolt/channel/Hub.hpp"
#include "marvolt/channel/SharedClock.hpp"

namespace marvolt::api {

show::Millis sharedNow(const channel::Hub& hub)
{
    return static_cast<double>(channel::getCurrentTime(hub.config, hub.clock).time_since_epoch().count()) / 1000.0;
}

}  // namespace marvolt::api
