#pragma once

#include <map>
#include <string>

namespace marvolt::registry {
class Client;
}

namespace marvolt::channel {

struct Hub;

/// What each display was told last of the targeted cues ("cues"), by record and connection,
/// so that a display hears again only when what applies to it changed.
class CueDelivery {
public:
    /// Tells every connected display what applies to it now, where that changed: after a
    /// change of the cues, of the displays' roles or of who is an operator.
    void tellAll(Hub& hub);
    /// Tells client's display what applies to it, whatever it was told before: after its init
    /// (nothing when nothing applies, which a display assumes then), or evenNothing.
    void tell(Hub& hub, registry::Client& client, bool evenNothing = false);

private:
    std::map<std::string, std::string> told_;  // what was not nothing, by record and connection
};

}  // namespace marvolt::channel
