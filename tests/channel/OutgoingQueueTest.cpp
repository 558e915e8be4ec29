/*
 * Checks a byte-bounded queue of outgoing messages from the writer's side. A message goes in with
 * push, moves into flight with takeBatch and leaves with finishWrite; nothing more can be taken
 * until finishWrite ends the running batch. The byte total covers waiting and in-flight messages
 * alike, and falls when a write finishes or a waiting message is replaced. Messages with certain
 * event names replace a waiting message of the same name, and the drain helper empties a queue so
 * that the tests can compare the order written.
 */
#include "marvolt/channel/OutgoingQueue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace marvolt::channel {
namespace {

// The size is what the queue counts; the fill character makes two texts differ in content as well.
// Each call makes a new string, so two calls give distinct pointers even for equal arguments.
registry::SharedText textOf(std::size_t size, char fill = 'x')
{
    return std::make_shared<const std::string>(size, fill);
}

/// Writes out everything queued and gives the events in the order written.
std::vector<std::string> drain(OutgoingQueue& queue)
{
    std::vector<std::string> written;
    // A byte limit of 0 still yields one message, because the first of a batch is taken whatever
    // its size. The loop ends when takeBatch gives 0: on an empty queue, or at once if the caller
    // left a batch in flight.
    while (queue.takeBatch(1, 0) == 1) {
        // The name goes into a string of its own before finishWrite ends the batch that
        // inFlight(0) refers to.
        written.emplace_back(queue.inFlight(0).event);
        queue.finishWrite();
    }
    return written;
}

TEST(OutgoingQueue, WritesOneAtATimeInOrder)
{
    OutgoingQueue queue(1000);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.takeBatch(8, 1000), 0u);

    ASSERT_TRUE(queue.push({"time-sync", textOf(10)}));
    ASSERT_TRUE(queue.push({"client-settings", textOf(20)}));
    ASSERT_EQ(queue.takeBatch(1, 1000), 1u);
    EXPECT_EQ(queue.inFlight(0).event.text(), "time-sync");
    EXPECT_TRUE(queue.writing());
    EXPECT_EQ(queue.takeBatch(8, 1000), 0u);  // one batch in flight at most

    queue.finishWrite();
    EXPECT_FALSE(queue.writing());
    // Of 10 + 20 bytes, those of the finished message are released and the waiting 20 stay.
    EXPECT_EQ(queue.bytes(), 20u);
    EXPECT_EQ(drain(queue), std::vector<std::string>{"client-settings"});
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.bytes(), 0u);
}

// A push is judged by what already waits behind the next message, not by the size of the new one.
// Bytes in flight and the next message itself do not count, so 900 bytes can be present here while
// the queue still has its full room of 100.
TEST(OutgoingQueue, BoundCountsWhatWaitsBehindTheNextMessage)
{
    OutgoingQueue queue(100);
    ASSERT_TRUE(queue.push({"client-settings", textOf(500)}));
    ASSERT_EQ(queue.takeBatch(1, 1000), 1u);                    // in flight
    EXPECT_TRUE(queue.push({"client-identify", textOf(400)}));  // next
    EXPECT_TRUE(queue.push({"client-identify", textOf(70)}));
    EXPECT_TRUE(queue.push({"client-identify", textOf(30)}));  // 70 behind the next
    EXPECT_EQ(queue.bytes(), 1000u);
    EXPECT_FALSE(queue.push({"client-identify", textOf(1)}));  // 100 behind it: the bound
    EXPECT_EQ(queue.bytes(), 1000u);

    queue.finishWrite();  // the 400 is next now, with 100 still behind it
    // Finishing the 500 opens no room, since bytes in flight were not part of the count.
    EXPECT_FALSE(queue.push({"client-identify", textOf(60)}));
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"client-identify", "client-identify", "client-identify"}));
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

    // 30 + 10 + 10 + 50 less the replaced 30. The new list goes to the back instead of taking the
    // old one's place, so it comes out after config.
    EXPECT_EQ(queue.bytes(), 70u);
    ASSERT_EQ(queue.takeBatch(8, 1000), 3u);
    EXPECT_EQ(queue.inFlight(0).event.text(), "client-settings");
    EXPECT_EQ(queue.inFlight(1).event.text(), "config");
    EXPECT_EQ(queue.inFlight(2).event.text(), "clients");
    // Compares the shared pointers, so the queue must hand out the very string it was given and
    // not a copy.
    EXPECT_EQ(queue.inFlight(2).text, newClients);
    queue.finishWrite();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.bytes(), 0u);
}

TEST(OutgoingQueue, EachFullStateEventCoalescesOnlyWithItself)
{
    OutgoingQueue queue(10000);
    constexpr registry::EventName first[] = {"clients",     "config",          "schedule",       "time-sync",
                                             "ipaddresses", "client-settings", "client-identify"};
    constexpr registry::EventName again[] = {"ipaddresses", "time-sync",       "schedule",       "config",
                                             "clients",     "client-settings", "client-identify"};
    for (const registry::EventName event : first) {
        queue.push({event, textOf(10)});
    }
    for (const registry::EventName event : again) {
        queue.push({event, textOf(10)});
    }
    // Five of the fourteen pushes replace a waiting message, leaving nine. The client-settings and
    // client-identify messages stay twice, and the first two of them move to the front as
    // everything ahead of them is replaced.
    EXPECT_EQ(drain(queue),
              (std::vector<std::string>{"client-settings", "client-identify", "ipaddresses", "time-sync", "schedule",
                                        "config", "clients", "client-settings", "client-identify"}));
}

TEST(OutgoingQueue, MessagesInFlightAreNeverReplaced)
{
    OutgoingQueue queue(1000);
    const auto firstSync = textOf(30);
    const auto firstClients = textOf(40);
    queue.push({"time-sync", firstSync});
    queue.push({"clients", firstClients});
    ASSERT_EQ(queue.takeBatch(8, 1000), 2u);

    queue.push({"time-sync", textOf(31)});
    queue.push({"clients", textOf(41)});
    queue.push({"time-sync", textOf(32)});
    EXPECT_EQ(queue.inFlight(0).text, firstSync);
    EXPECT_EQ(queue.inFlight(1).text, firstClients);
    // 30 + 40 in flight plus 41 + 32 waiting; the 31 gave way to the 32.
    EXPECT_EQ(queue.bytes(), 143u);
    queue.finishWrite();

    ASSERT_EQ(queue.takeBatch(8, 1000), 2u);
    // The 41 comes first because the last time-sync went to the back when it replaced the one
    // before it.
    EXPECT_EQ(queue.inFlight(0).text->size(), 41u);
    EXPECT_EQ(queue.inFlight(1).text->size(), 32u);
    queue.finishWrite();
    EXPECT_TRUE(queue.empty());
}

TEST(OutgoingQueue, BatchIsBoundedByCountAndBytesButNeverEmpty)
{
    struct Case {
        std::size_t maxMessages;
        std::size_t maxBytes;
        std::size_t expected;
    };
    // Against sizes 30, 40, 50 and 60, a limit of 70 admits 30 + 40 exactly, 69 stops after the
    // 30, and 1 still admits the 30 as the first message. A count limit of 0 is the one case that
    // takes nothing.
    for (const Case& c :
         {Case{8, 1000, 4}, Case{2, 1000, 2}, Case{8, 70, 2}, Case{8, 69, 1}, Case{8, 1, 1}, Case{0, 1000, 0}}) {
        OutgoingQueue queue(1000);
        for (std::size_t size : {30, 40, 50, 60}) {
            queue.push({"client-identify", textOf(size)});
        }
        EXPECT_EQ(queue.takeBatch(c.maxMessages, c.maxBytes), c.expected)
            << c.maxMessages << " messages, " << c.maxBytes << " bytes";
        // With the count limit 0 nothing is in flight here, and this call must leave the 180 bytes
        // as they are.
        queue.finishWrite();
        // Running totals of the four sizes, indexed by how many messages were taken: two taken
        // means 70 written, so 110 remain.
        const std::vector<std::size_t> writtenBytes{0, 30, 70, 120, 180};
        EXPECT_EQ(queue.bytes(), 180u - writtenBytes[c.expected]);
    }
}

TEST(OutgoingQueue, MessagesWithoutAnEventAreNeverReplaced)
{
    OutgoingQueue queue(1000);
    queue.push({"", textOf(2)});
    queue.push({"", textOf(3)});
    EXPECT_EQ(queue.bytes(), 5u);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"", ""}));
}

TEST(OutgoingQueue, ReplacementFreesRoomUnderTheBound)
{
    OutgoingQueue queue(100);
    ASSERT_TRUE(queue.push({"client-identify", textOf(10)}));
    ASSERT_TRUE(queue.push({"client-identify", textOf(60)}));
    ASSERT_TRUE(queue.push({"clients", textOf(30)}));
    EXPECT_TRUE(queue.push({"clients", textOf(90)}));  // 60 behind the next once the 30 goes
    // 10 + 60 + 90. The check comes before the new size is added, so 150 bytes can end up waiting
    // behind the next message under a bound of 100.
    EXPECT_EQ(queue.bytes(), 160u);
    EXPECT_FALSE(queue.push({"client-identify", textOf(1)}));  // 150 behind the next
    EXPECT_EQ(queue.bytes(), 160u);
    // A replacement can get in where a plain message was just refused, since the old size comes
    // off before the check.
    EXPECT_TRUE(queue.push({"clients", textOf(5)}));  // the 90 goes: 60 behind the next
    EXPECT_EQ(queue.bytes(), 75u);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"client-identify", "client-identify", "clients"}));
}

TEST(OutgoingQueue, OneLargeMessageNeverCutsOffAReaderThatKeepsUp)
{
    OutgoingQueue queue(100);
    ASSERT_TRUE(queue.push({"client-settings", textOf(60)}));
    ASSERT_EQ(queue.takeBatch(1, 1000), 1u);
    EXPECT_TRUE(queue.push({"clients", textOf(5000)}));    // next to be written
    EXPECT_TRUE(queue.push({"ipaddresses", textOf(40)}));  // behind it
    EXPECT_TRUE(queue.push({"clients", textOf(6000)}));    // replaces the waiting list
    // 60 in flight + 40 + 6000; the 5000 is gone. With it removed, ipaddresses became the next
    // message and nothing waited behind it, so a text far above the bound was still accepted.
    EXPECT_EQ(queue.bytes(), 6100u);
    queue.finishWrite();
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"ipaddresses", "clients"}));
}

}  // namespace
}  // namespace marvolt::channel
