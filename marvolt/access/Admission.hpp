#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace marvolt::access {

/// What a presented key makes of a connection or a request.
enum class Verdict {
    Operator,  ///< no key is set, or the key presented is the key
    Viewer,    ///< a key is set and none was presented
    WrongKey,  ///< a key was presented and it is not the key
    TooMany,   ///< the address has presented too many wrong keys lately: not checked
    Expired,   ///< a token or a link's code was presented, and it no longer counts
};

/// What a page or a request presents to be an operator's: the key, the token its page was
/// given, or the code of an operator link. Each may be missing.
struct Presented {
    std::optional<std::string> key;
    std::optional<std::string> token;
    std::optional<std::string> code;
};

/// What admitting made of a connection or a request: the verdict, and the token given to the
/// page for its later visits (empty: none).
struct Admission {
    Verdict verdict = Verdict::Viewer;
    std::string token;
};

/// Runs work off the event loop, then done on the loop with what work threw (null: nothing).
using RunSlow = std::function<void(std::function<void()> work, std::function<void(std::exception_ptr)> done)>;

/// The way a key comes in. Each has its own count of wrong keys, so that wrong keys on one
/// (a stream deck set up with an old key, say) hold back no other (the operator's page).
enum class Way { Page, Http };

}  // namespace marvolt::access
