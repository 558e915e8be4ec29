/*
 * Keeps the display records in one vector whose order is the registration order unless moveBefore
 * changes it. Lookups scan it from the front, so with equal ids or socket ids the earliest record
 * wins. A record counts as connected while its disconnected instant is empty; makeRoom,
 * forgetClient and removeDisconnectedClients test that field and erase only records where it is
 * set. Erasing destroys the record, so pointers and references handed out earlier for it dangle
 * afterwards.
 */
#include "marvolt/registry/ClientList.hpp"

#include "marvolt/core/ExactNumber.hpp"

#include <boost/json/value.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace marvolt::registry {

namespace json = boost::json;

namespace {

constexpr std::int64_t kMicrosPerMinute = 60'000'000;
constexpr std::string_view kIdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kIdLength = 13;

// now - micros, or empty when the result leaves the range of Instant.
std::optional<core::Instant> minusMicros(core::Instant now, std::int64_t micros)
{
    // Signed overflow would be undefined behaviour, so the builtin does the subtraction and
    // reports whether the result fits.
    std::int64_t result = 0;
    if (__builtin_sub_overflow(now.time_since_epoch().count(), micros, &result)) {
        return std::nullopt;
    }
    return core::Instant{std::chrono::microseconds{result}};
}

}  // namespace

// Only a reference to the clock is kept, so the clock must outlive the list.
ClientList::ClientList(const core::UtcClock& clock) : clock_(clock) {}

std::string ClientList::drawId()
{
    // Both bounds are inclusive, hence the minus one: with 36 characters the indexes run from 0 to
    // 35.
    std::uniform_int_distribution<std::size_t> pick(0, kIdAlphabet.size() - 1);
    std::string id(kIdLength, ' ');
    for (char& c : id) {
        c = kIdAlphabet[pick(random_)];
    }
    return id;
}

Client& ClientList::createClient(std::shared_ptr<Connection> socket)
{
    // Each record has its own heap allocation, so the returned reference stays valid when the
    // vector grows or is reordered.
    clients.push_back(std::make_unique<Client>(std::move(socket), drawId()));
    return *clients.back();
}

Client& ClientList::createClient(std::shared_ptr<Connection> socket, std::string id)
{
    clients.push_back(std::make_unique<Client>(std::move(socket), std::move(id)));
    return *clients.back();
}

void ClientList::moveBefore(const Client& moved, const Client& before)
{
    const auto at = [this](const Client& record) {
        // Compares addresses, not ids: a copy of a record is not found, and the move then does
        // nothing.
        return std::find_if(clients.begin(), clients.end(), [&](const auto& c) { return c.get() == &record; });
    };
    auto from = at(moved);
    auto to = at(before);
    if (from == clients.end() || to == clients.end() || from == to) return;
    // Rotating shifts only the records between the two places. In A B C D, moving A before D gives
    // B C A D; moving D before B gives A D B C.
    if (from < to) {
        std::rotate(from, from + 1, to);
    } else {
        std::rotate(to, from, from + 1);
    }
}

Client* ClientList::getClient(const json::value& clientId) const
{
    const json::string* id = clientId.if_string();
    if (id == nullptr) {
        return nullptr;
    }
    for (const auto& client : clients) {
        if (client->id == *id) {
            return client.get();
        }
    }
    return nullptr;
}

Client* ClientList::getClientBySocketId(const std::string& socketId) const
{
    for (const auto& client : clients) {
        if (client->socketId == socketId) {
            return client.get();
        }
    }
    return nullptr;
}

Client* ClientList::clientConnect(const json::value& clientId, std::shared_ptr<Connection> socket, bool proven)
{
    Client* client = getClient(clientId);
    // The address check reads socket, so it has to come before the move below. A refusal leaves
    // the record unchanged.
    if (client == nullptr || (!proven && client->ip != socket->peerAddress())) {
        return nullptr;
    }
    client->setConnected(std::move(socket));
    return client;
}

std::size_t ClientList::countBySocketId(const std::string& socketId) const
{
    return static_cast<std::size_t>(std::count_if(clients.begin(), clients.end(),
                                                  [&](const auto& client) { return client->socketId == socketId; }));
}

void ClientList::makeRoom(std::size_t maxRecords)
{
    if (clients.size() < maxRecords) {
        return;
    }
    auto oldest = clients.end();
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        // The strict comparison keeps the earlier record in the list when two were disconnected at
        // the same instant. At most one record goes, and none if all are connected.
        if ((*it)->disconnected && (oldest == clients.end() || *(*it)->disconnected < *(*oldest)->disconnected)) {
            oldest = it;
        }
    }
    if (oldest != clients.end()) {
        clients.erase(oldest);
    }
}

Forget ClientList::forgetClient(const std::string& id)
{
    const auto it = std::find_if(clients.begin(), clients.end(),
                                 [&](const std::unique_ptr<Client>& client) { return client->id == id; });
    if (it == clients.end()) {
        return Forget::Unknown;
    }
    if (!(*it)->disconnected) {
        return Forget::Connected;
    }
    clients.erase(it);
    return Forget::Removed;
}

json::array ClientList::exportClients() const
{
    json::array exported;
    exported.reserve(clients.size());
    for (const auto& client : clients) {
        exported.emplace_back(client->toDict());
    }
    return exported;
}

bool ClientList::removeDisconnectedClients(const json::value& timeout)
{
    const std::optional<std::int64_t> micros = core::scaleToWhole(timeout, kMicrosPerMinute);
    if (!micros) {
        throw std::invalid_argument("timeout is not a finite number of minutes in range");
    }
    // The clock is read once, so all records are measured against the same cut-off. With a timeout
    // of 5, 300,000,000 microseconds are subtracted, and a record disconnected exactly five
    // minutes ago stays.
    const std::optional<core::Instant> cutOff = minusMicros(clock_.now(), *micros);
    if (!cutOff) {
        throw std::invalid_argument("timeout puts the cut-off out of the clock's range");
    }
    const auto erased = std::erase_if(clients, [&](const std::unique_ptr<Client>& client) {
        return client->disconnected && *client->disconnected < *cutOff;
    });
    return erased > 0;
}

}  // namespace marvolt::registry
