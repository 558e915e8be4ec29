/*
 * Calls the periodic channel operations directly on displays from the shared fixture, and tests
 * the scheduling on real Boost.Asio loops. Time sync, address list and cleanup send to displays
 * that are registered and still connected, and a fake clock makes the time since a disconnect
 * exact. Where setup could leave messages behind, forgetAll comes between it and the operation, so
 * that the checks see just what the operation sent. The PeriodicTasks tests cover the first run,
 * failing runs and destruction.
 */
#include "marvolt/channel/PeriodicTasks.hpp"

#include "ChannelTestSupport.hpp"

#include "marvolt/core/TimeText.hpp"

#include <boost/asio/io_context.hpp>

#include <limits>
#include <stdexcept>

namespace marvolt::channel {
namespace {

using testing::ChannelTest;
using testing::Display;
namespace json = boost::json;
using namespace std::chrono;
using Events = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so settings and clock changes made in one
// do not carry over to the next.
class PeriodicOperations : public ChannelTest {};

TEST_F(PeriodicOperations, NothingGoesOutWithoutRecords)
{
    const Display stranger = connect();
    sendTimeSync(hub);
    sendMyIpAddressList(hub);
    config.config["ignoreDisconnectAfter"] = 0;
    cleanupDisconnectedClients(hub);
    EXPECT_TRUE(stranger.transport->received.empty());
    EXPECT_EQ(hostAddressReads, 1);  // the list is still built
}

TEST_F(PeriodicOperations, TimeSyncReadsTheClockOncePerConnectedDisplay)
{
    config.config["timeOffset"] = 1000;
    const Display a = registered();
    const Display away = registered();
    const Display b = registered();
    away.handler->onClose();
    forgetAll();

    // The fake clock moves on by this step after a read, so the times sent reveal how often it was
    // read.
    clock.step = 7us;
    const core::Instant start = clock.current;
    sendTimeSync(hub);

    ASSERT_EQ(a.events(), Events{"time-sync"});
    ASSERT_EQ(b.events(), Events{"time-sync"});
    EXPECT_TRUE(away.transport->received.empty());
    EXPECT_EQ(a.last().data, json::value(core::writeTimeText(start + 1s)));
    // One read came before this one, hence 7us, plus the offset of 1000 ms. A read for the closed
    // display in between would have made it 14us.
    EXPECT_EQ(b.last().data, json::value(core::writeTimeText(start + 7us + 1s)));
}

TEST_F(PeriodicOperations, AddressListIsBuiltOnceAndShared)
{
    const Display a = registered();
    const Display away = registered();
    const Display b = registered();
    away.handler->onClose();
    forgetAll();
    // Reset after the setup, so that only reads made by the call below are counted.
    hostAddressReads = 0;

    sendMyIpAddressList(hub);

    EXPECT_EQ(hostAddressReads, 1);
    ASSERT_EQ(a.events(), Events{"ipaddresses"});
    EXPECT_EQ(a.last().data, json::parse(R"(["192.168.1.20","10.0.0.3"])"));
    // With equal texts, the parsed check on a stands for b too.
    EXPECT_EQ(a.transport->texts[0], b.transport->texts[0]);
    EXPECT_TRUE(away.transport->received.empty());
}

TEST_F(PeriodicOperations, SweepThatRemovesNothingSendsNothing)
{
    const Display a = registered();
    const Display away = registered();
    away.handler->onClose();
    forgetAll();
    clock.current += 24h;  // default 300000 minutes: a day is nothing

    cleanupDisconnectedClients(hub);
    EXPECT_EQ(clientList.clients.size(), 2u);
    EXPECT_TRUE(a.transport->received.empty());
}

TEST_F(PeriodicOperations, SweepSendsTheShorterListToEveryConnectedDisplay)
{
    config.config["ignoreDisconnectAfter"] = 0.5;
    const Display a = registered();
    const Display gone = registered();
    const Display recent = registered();
    const Display b = registered();
    gone.handler->onClose();
    clock.current += 30s;
    recent.handler->onClose();
    // gone has now been away for 30 s and 1 us, just past the 0.5 minutes, while recent has been
    // away for 1 us and stays.
    clock.current += 1us;
    forgetAll();

    cleanupDisconnectedClients(hub);

    ASSERT_EQ(clientList.clients.size(), 3u);
    for (const Display* display : {&a, &b}) {
        ASSERT_EQ(display->events(), Events{"clients"});
        // The expected value is exported after the sweep, so both displays must have received the
        // list without gone.
        EXPECT_EQ(display->last().data, json::value(clientList.exportClients()));
    }
    EXPECT_TRUE(recent.transport->received.empty());
}

TEST_F(PeriodicOperations, SweepExportShowsARecordMarkedDuringTheLoop)
{
    config.config["ignoreDisconnectAfter"] = 0;
    const Display gone = registered();
    const Display broken = registered();
    const Display a = registered();
    gone.handler->onClose();
    // Closed without onClose, so nothing has marked this record as disconnected when the sweep
    // starts.
    broken.transport->open = false;
    clock.current += 1s;
    forgetAll();

    cleanupDisconnectedClients(hub);

    ASSERT_EQ(a.events(), Events{"clients"});
    const json::array& shown = a.last().data.as_array();
    ASSERT_EQ(shown.size(), 2u);
    // With gone removed, broken comes first. Its disconnect time is the present clock value, so
    // the list was exported after the loop had found it closed; an export made before the loop
    // would lack the mark.
    EXPECT_EQ(shown[0].at("disconnected"), json::value(core::writeTimeText(clock.current)));
}

TEST_F(PeriodicOperations, SweepWithAnUnusableTimeoutFailsBeforeAnything)
{
    const Display a = registered();
    const Display away = registered();
    away.handler->onClose();
    // 1000 days are 1,440,000 minutes, more than the default of 300000, so a silent fallback to
    // the default would remove the record of away and show up in the count below.
    clock.current += 1000 * 24h;
    forgetAll();

    // The first two are not numbers, and numeric text is not converted. The other two are numbers,
    // but too large for a time span.
    for (const json::value& timeout : {json::value(nullptr), json::value("0"),
                                       json::value(std::numeric_limits<double>::infinity()), json::value(1e300)}) {
        config.config["ignoreDisconnectAfter"] = timeout;
        EXPECT_THROW(cleanupDisconnectedClients(hub), std::invalid_argument);
    }
    EXPECT_EQ(clientList.clients.size(), 2u);
    EXPECT_TRUE(a.transport->received.empty());
}

TEST(PeriodicTasks, ATaskThatThrowsRunsAgain)
{
    boost::asio::io_context loop;
    PeriodicTasks tasks(loop);
    int runs = 0;
    tasks.every(std::chrono::milliseconds{1}, [&] {
        if (++runs == 3) {
            // Stopping in the third run ends run_for early; the 10 seconds are just a limit in
            // case that run never comes.
            loop.stop();
        }
        // The exception must stay inside the scheduler: leaving run_for it would fail the test,
        // and if it ended the schedule, runs would stay at 1.
        throw std::runtime_error("this run fails");
    });
    loop.run_for(std::chrono::seconds{10});
    EXPECT_EQ(runs, 3);
}

TEST(PeriodicTasks, NothingRunsBeforeThePeriodOrAfterDestruction)
{
    boost::asio::io_context loop;
    int runs = 0;
    {
        // The inner scope destroys the tasks before the loop, while the first run is still due.
        PeriodicTasks tasks(loop);
        tasks.every(std::chrono::milliseconds{1}, [&] { ++runs; });
        // poll runs what is ready without waiting, so a first run queued at once would show here.
        loop.poll();
        EXPECT_EQ(runs, 0);
    }
    loop.run_for(std::chrono::milliseconds{50});  // returns at once: nothing is left to wait for
    EXPECT_EQ(runs, 0);
}

class ChannelTasks : public ChannelTest {};

TEST_F(ChannelTasks, FirstRunsComeOnlyAfterTheirPeriods)
{
    const Display a = registered();
    boost::asio::io_context loop;
    PeriodicTasks tasks(loop);
    tasks.startChannelTasks(hub);
    // A task that ran at the start instead of after its period would be ready now and send to the
    // display.
    loop.poll();
    EXPECT_TRUE(a.transport->received.empty());
}

}  // namespace
}  // namespace marvolt::channel
