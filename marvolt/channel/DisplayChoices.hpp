#pragma once

#include <string>
#include <vector>

namespace marvolt::channel {

struct Hub;

/// At start: the displays whose choices the schedule keeps ("displays", by handle) without a
/// known identity came from an earlier version; their handles are kept for the first display
/// that proves one, so that a display gets its choices back.
void keepChoicesOfEarlierDisplays(Hub& hub);

/// Forgets the identities of handles and the choices the schedule keeps for them; when the
/// schedule changed, saves it and tells every display.
void forgetDisplays(Hub& hub, const std::vector<std::string>& handles, bool withinBudget = true);

/// Forgets the displays not seen for the keeping time of the limits.
void forgetDisplaysNotSeen(Hub& hub);

}  // namespace marvolt::channel
