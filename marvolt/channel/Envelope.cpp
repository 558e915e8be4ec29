#include "marvolt/channel/Envelope.hpp"

#include <boost/json/serializer.hpp>
#include <boost/json/string_view.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <memory>
#include <string>

namespace marvolt::channel {

namespace {

/// Appends what writer was reset to, as JSON text, to out, growing out in place.
void appendJson(std::string& out, boost::json::serializer& writer)
{
    while (!writer.done()) {
        const std::size_t used = out.size();
        out.resize(std::max(out.capacity(), used + 256));
        out.resize(used + writer.read(out.data() + used, out.size() - used).size());
    }
}

}  // namespace

SharedText encodeMessage(std::string_view event, const boost::json::value& data)
{
    // Written by hand around the data so that the data itself is never copied.
    auto text = std::make_shared<std::string>();
    text->reserve(64 + event.size());
    boost::json::serializer writer;
    *text += "{\"event\":";
    writer.reset(boost::json::string_view(event.data(), event.size()));
    appendJson(*text, writer);
    *text += ",\"data\":";
    writer.reset(&data);
    appendJson(*text, writer);
    *text += '}';
    return text;
}

}  // namespace marvolt::channel
