// The accepted time text, on any bytes: parseTimeText never throws, and for a text it accepts
// - the text re-parses to the same instant;
// - the instant, when the written form can express it, is written in the server's form,
//   which (given a fraction when it has none) is accepted again, gives the same instant,
//   and is written identically once more;
// - an instant outside the years 1 to 9999 is refused by the writer with out_of_range.
#include "marvolt/core/TimeText.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace marvolt;
using fuzz::require;
using namespace std::chrono;

constexpr std::string_view kZone = "+00:00";

bool writable(core::Instant instant)
{
    const core::Instant first = sys_days{year{1} / January / 1};
    const core::Instant end = sys_days{year{10000} / January / 1};
    return instant >= first && instant < end;
}

/// The written form with ".0" put in at a whole second, so that the reader takes it.
std::string withFraction(std::string written)
{
    if (written.find('.') == std::string::npos) written.insert(written.size() - kZone.size(), ".0");
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<core::Instant> instant = core::parseTimeText(text);
    if (!instant) return 0;

    require(core::parseTimeText(text) == instant, "an accepted text re-parses identically");
    require(text.size() <= 64, "an accepted text is short");

    if (!writable(*instant)) {
        bool refused = false;
        try {
            core::writeTimeText(*instant);
        } catch (const std::out_of_range&) {
            refused = true;
        }
        require(refused, "an instant outside the years 1..9999 is refused by the writer");
        return 0;
    }
    const std::string written = core::writeTimeText(*instant);
    require(written.size() == 25 || written.size() == 32, "the written form has one of its two lengths");
    require(written.ends_with(kZone), "the written form is in UTC");
    const std::optional<core::Instant> again = core::parseTimeText(withFraction(written));
    require(again == instant, "the written form reads back to the same instant");
    require(core::writeTimeText(*again) == written, "the written form is written identically again");
    return 0;
}
