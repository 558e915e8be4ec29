#include "marvolt/channel/Envelope.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <memory>
#include <string>

namespace marvolt::channel {

SharedText encodeMessage(std::string_view event, const boost::json::value& data)
{
    // Written by hand around the data so that the data itself is never copied.
    std::string text = "{\"event\":";
    text += boost::json::serialize(boost::json::string_view(event.data(), event.size()));
    text += ",\"data\":";
    text += boost::json::serialize(data);
    text += '}';
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace marvolt::channel
