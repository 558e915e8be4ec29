#include "marvolt/channel/OutgoingQueue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace marvolt::channel {
namespace {

registry::SharedText textOf(std::size_t size, char fill = 'x')
{
    return std::make_shared<const std::string>(size, fill);
}

/// Writes out everything queued and gives the events in the order written.
std::vector<std::string> drain(OutgoingQueue& queue)
{
    std::vector<std::string> written;
    while (const OutgoingQueue::Message* message = queue.takeNext()) {
        written.emplace_back(message->event);
        queue.finishWrite();
    }
    return written;
}

TEST(OutgoingQueue, WritesOneAtATimeInOrder)
{
    OutgoingQueue queue(1000);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.takeNext(), nullptr);

    ASSERT_TRUE(queue.push({"time-sync", textOf(10)}));
    ASSERT_TRUE(queue.push({"client-settings", textOf(20)}));
    const OutgoingQueue::Message* first = queue.takeNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->event, "time-sync");
    EXPECT_TRUE(queue.writing());
    EXPECT_EQ(queue.takeNext(), nullptr);  // one write in flight at most

    queue.finishWrite();
    EXPECT_FALSE(queue.writing());
    EXPECT_EQ(queue.bytes(), 20u);
    EXPECT_EQ(drain(queue), std::vector<std::string>{"client-settings"});
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.bytes(), 0u);
}

TEST(OutgoingQueue, BoundCountsWaitingAndInFlightBytes)
{
    OutgoingQueue queue(100);
    ASSERT_TRUE(queue.push({"client-settings", textOf(60)}));
    ASSERT_NE(queue.takeNext(), nullptr);
    EXPECT_TRUE(queue.push({"client-identify", textOf(40)}));  // exactly at the bound
    EXPECT_EQ(queue.bytes(), 100u);
    EXPECT_FALSE(queue.push({"client-identify", textOf(1)}));
    EXPECT_EQ(queue.bytes(), 100u);

    queue.finishWrite();
    EXPECT_TRUE(queue.push({"client-identify", textOf(60)}));
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"client-identify", "client-identify"}));
}

TEST(OutgoingQueue, NewFullStateMessageReplacesTheWaitingOne)
{
    OutgoingQueue queue(1000);
    const auto oldClients = textOf(30, 'o');
    const auto newClients = textOf(50, 'n');
    queue.push({"clients", oldClients});
    queue.push({"client-settings", textOf(10)});
    queue.push({"config", textOf(10)});
    queue.push({"clients", newClients});

    EXPECT_EQ(queue.bytes(), 70u);
    const OutgoingQueue::Message* first = queue.takeNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->event, "client-settings");
    queue.finishWrite();
    const OutgoingQueue::Message* second = queue.takeNext();
    EXPECT_EQ(second->event, "config");
    queue.finishWrite();
    const OutgoingQueue::Message* third = queue.takeNext();
    EXPECT_EQ(third->event, "clients");
    EXPECT_EQ(third->text, newClients);
    queue.finishWrite();
    EXPECT_TRUE(queue.empty());
}

TEST(OutgoingQueue, EachFullStateEventCoalescesOnlyWithItself)
{
    OutgoingQueue queue(10000);
    for (const char* event : {"clients", "config", "schedule", "time-sync", "ipaddresses",
                              "client-settings", "client-identify"}) {
        queue.push({event, textOf(10)});
    }
    for (const char* event : {"ipaddresses", "time-sync", "schedule", "config", "clients",
                              "client-settings", "client-identify"}) {
        queue.push({event, textOf(10)});
    }
    EXPECT_EQ(drain(queue),
              (std::vector<std::string>{"client-settings", "client-identify", "ipaddresses",
                                        "time-sync", "schedule", "config", "clients",
                                        "client-settings", "client-identify"}));
}

TEST(OutgoingQueue, MessageInFlightIsNeverReplaced)
{
    OutgoingQueue queue(1000);
    const auto inFlight = textOf(30);
    queue.push({"time-sync", inFlight});
    const OutgoingQueue::Message* writing = queue.takeNext();
    ASSERT_NE(writing, nullptr);

    queue.push({"time-sync", textOf(31)});
    queue.push({"time-sync", textOf(32)});
    EXPECT_EQ(writing->text, inFlight);
    EXPECT_EQ(queue.bytes(), 62u);
    queue.finishWrite();

    const OutgoingQueue::Message* next = queue.takeNext();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text->size(), 32u);
    queue.finishWrite();
    EXPECT_TRUE(queue.empty());
}

TEST(OutgoingQueue, ReplacementFreesRoomUnderTheBound)
{
    OutgoingQueue queue(100);
    ASSERT_TRUE(queue.push({"clients", textOf(80)}));
    EXPECT_TRUE(queue.push({"clients", textOf(90)}));  // 90 waiting once the 80 goes
    EXPECT_EQ(queue.bytes(), 90u);
    EXPECT_FALSE(queue.push({"clients", textOf(101)}));
    EXPECT_EQ(queue.bytes(), 90u);  // the refused push removed nothing
    EXPECT_EQ(drain(queue), std::vector<std::string>{"clients"});
}

}  // namespace
}  // namespace marvolt::channel
