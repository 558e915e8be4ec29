#pragma once

#include "marvolt/access/Admission.hpp"
#include "marvolt/channel/BroadcastBudget.hpp"
#include "marvolt/channel/Broadcasts.hpp"
#include "marvolt/channel/Hub.hpp"
#include "marvolt/registry/Connection.hpp"

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvolt::registry {
class Client;
}

namespace marvolt::channel {

/// One channel connection at /marvolt: its id, its peer, the dispatch of incoming messages
/// to the event handlers, and the four send operations. Records keep it alive after the close.
class MarvoltSocketHandler final : public registry::Connection,
                                   public std::enable_shared_from_this<MarvoltSocketHandler> {
public:
    /// A connection from peerAddress writing through transport (held weakly).
    MarvoltSocketHandler(Hub& hub, std::weak_ptr<registry::MessageSink> transport, std::string peerAddress);

    const std::string& connectionId() const override { return id_; }
    const std::string& peerAddress() const override { return peerAddress_; }
    bool send(registry::EventName event, registry::SharedText text) override;

    /// The connection is established: takes a fresh connection id; sends nothing.
    void open();
    /// Decides from what was presented at the handshake whether this is an operator's
    /// connection; while an operator key is set, tells the page ("access"), with a token for its
    /// later visits when it presented the key or a link's code. Messages that come while a key
    /// is being checked wait for the answer.
    void admit(access::Presented presented);
    /// Whether this connection may change the show: always while no operator key is set,
    /// else only when it presented the key (or chose it) under the key now set.
    bool isOperator() const;
    /// Whether the peer has sent its init (with or without data).
    bool initialised() const { return initialised_; }

    /// Decodes and dispatches one incoming text message; bad messages are ignored, and so
    /// are a viewer's messages that would change the show.
    void onMessage(std::string_view message);
    /// The connection has closed: marks its record disconnected and tells the others.
    void onClose();

    /// A direct reply on this connection.
    void sendMessage(registry::EventName event, const boost::json::value& data);
    /// To the record's connection while the record is connected.
    void sendMessageToClient(registry::Client& client, registry::EventName event, const boost::json::value& data);
    /// To every connected record, in list order.
    void sendMessageToAll(registry::EventName event, const boost::json::value& data);
    /// To every connected record not attached to this connection.
    void sendMessageToOthers(registry::EventName event, const boost::json::value& data);

    void eventInit(const boost::json::value& data);
    void eventClientAdminUpdate(const boost::json::value& data);
    void eventClientIdentify(const boost::json::value& data);
    void eventConfigUpdate(const boost::json::value& data);
    void eventScheduleUpdate(const boost::json::value& data);
    void eventTimeSync(const boost::json::value& data);
    void eventForceTimeSync(const boost::json::value& data);
    /// Sets or removes the operator key kept beside the settings file: from an operator's
    /// page on this computer only.
    void eventOperatorKey(const boost::json::value& data);
    /// A fresh operator link's code for an operator page's links ("link-code").
    void eventLinkCode(const boost::json::value& data);
    /// true: this operator's page lists everything targeted ("cues" with "targeted"), from now
    /// on; false: it no longer does.
    void eventWatchCues(const boost::json::value& data);
    /// Whether this page is an operator's that lists everything targeted.
    bool watchesCues() const { return watchesCues_ && isOperator(); }
    /// Performs a control action ({"action", "parameters"}), as the control API does; one that
    /// cannot be done is answered "refused" to this page alone.
    void eventShowAction(const boost::json::value& data);
    /// After this page changed the operator key: its own answers, and every other page told
    /// what it is now.
    void keyChanged();

private:
    /// Which record a registration takes: its own again (from any address when proven), its
    /// own handle on a new record (after a restart), or a new one.
    struct OwnRecord {
        enum Kind { New, Reattach, Revive } kind = New;
        bool proven = false;
    };
    OwnRecord ownRecord(const boost::json::value* id, std::string_view proof) const;
    /// A display's record made again after a restart goes back to its place among the others:
    /// the order displays first came in, which lists and "Display 3" follow.
    void placeAmongKnown(const registry::Client& revived);
    /// The record of handle belongs to the display with proof (a valid one) from now on.
    void rememberIdentity(const std::string& handle, std::string_view proof);
    /// The outcome of admit: remembered, told, then the messages held meanwhile handled.
    void admitted(access::Admission admission);
    /// Sends what to every display but the records of skipSocketId: at once when
    /// withinBudget, else merged.
    void broadcast(Shared what, bool withinBudget, const std::string& skipSocketId = {});
    /// Saves the settings, then broadcasts what, once for the changes that one write saved;
    /// sent: the schedule this connection sent, for a schedule change.
    void saveThenBroadcast(Shared what, std::shared_ptr<const boost::json::value> sent = nullptr);
    /// Tells this display alone that its change of what was not taken, and why ("refused":
    /// {event, reason, revision}), then what holds instead.
    void refuse(Shared what, const std::string& reason);

    /// Whether a viewer may send data to the handler of that name: the events that change
    /// nothing shared, and a display's changes to its own record.
    bool viewerMay(std::string_view handlerName, const boost::json::value& data) const;

    Hub& hub_;
    bool admittedAsOperator_ = false;       // the key presented at the handshake was the key
    std::uint64_t admittedGeneration_ = 0;  // under the key of this generation
    BroadcastBudget budget_;
    bool withinBudget_ = true;  // the message being handled is within the budget
    std::weak_ptr<registry::MessageSink> transport_;
    std::string peerAddress_;
    std::string id_;
    bool closed_ = false;
    bool initialised_ = false;
    bool watchesCues_ = false;
    bool admitting_ = false;                       // a presented key is being checked
    std::vector<std::string> heldWhileAdmitting_;  // the messages that came meanwhile
};

}  // namespace marvolt::channel
