// The least a server pays to fan one message out to N displays over loopback TCP: one send()
// of a prepared frame per connection, nothing else. A reader process on another core plays the
// displays; it reads a round only once the last send is done, so the sender never pays for
// waking a reader that waits (its cheapest case). Prints the sender's CPU time per round and
// one line "FLOOR {json}".
//
// Usage: marvolt-sendfloor [--displays N] [--rounds R] [--bytes B]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <thread>
#include <vector>

namespace {

// Options reach the rest of the program only through parse(), which ends the process for a value
// below 1. The code below relies on that: frame[0] needs at least one byte, and percentile() needs
// at least one round.
struct Options {
    int displays = 1000;
    int rounds = 20;
    int bytes = 2048;
};

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

// The sender takes core 0 and the reader core 1, so that the two do not compete for one core.
void pinTo(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);  // a one-core machine simply shares it
}

// Both processes hold one descriptor per display, so the soft limit goes up to the hard one. This
// happens before fork(), and the reader inherits the raised limit. A failure goes unreported here
// and shows up later as a failed connect or accept.
void raiseDescriptorLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// This clock runs only while the calling thread uses the CPU, in user code or in the kernel, so
// sleeping and waiting add nothing. Example: 2 s and 500000 ns give 2000.5 ms.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void writeByte(int fd)
{
    const char byte = 1;
    if (write(fd, &byte, 1) != 1) {
        fail("write");
    }
}

void readByte(int fd)
{
    char byte = 0;
    if (read(fd, &byte, 1) != 1) {
        fail("read");
    }
}

/// The displays: connects; each round, once told the sends are done, reads until every socket
/// holds the frame and says so.
void runReader(const Options& options, std::uint16_t port, int sentFd, int doneFd)
{
    pinTo(1);
    const int epoll = epoll_create1(0);
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < options.displays; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // A non-blocking connect usually returns with EINPROGRESS while the handshake goes on.
        // Nothing waits for its end, since the socket counts only once data arrives.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
            fail("connect");
        }
        epoll_event event{};
        event.events = EPOLLIN;
        // The event carries the index, not the descriptor, because sockets and received are both
        // looked up by it.
        event.data.u32 = static_cast<std::uint32_t>(i);
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
        sockets.push_back(fd);
    }
    std::vector<long> received(sockets.size(), 0);
    std::vector<epoll_event> ready(256);
    std::vector<char> buffer(64 * 1024);
    for (long round = 1; round <= options.rounds; ++round) {
        readByte(sentFd);
        // A running total, as received is never reset: with 2048-byte frames, round 3 is complete
        // for a socket at 6144 bytes.
        const long wanted = round * options.bytes;
        int complete =
            static_cast<int>(std::count_if(received.begin(), received.end(), [&](long n) { return n >= wanted; }));
        while (complete < options.displays) {
            const int count = epoll_wait(epoll, ready.data(), static_cast<int>(ready.size()), -1);
            for (int k = 0; k < count; ++k) {
                const std::uint32_t i = ready[k].data.u32;
                // One recv per event is enough. The epoll set is level-triggered, so bytes beyond
                // the buffer's 64 KiB make the next epoll_wait report the socket again.
                const ssize_t n = recv(sockets[i], buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    continue;
                }
                // A frame may arrive in pieces, and a socket must count once. If 1000 and then
                // 1048 of 2048 bytes come, only the second piece crosses the mark and raises
                // complete.
                const bool before = received[i] >= wanted;
                received[i] += n;
                complete += !before && received[i] >= wanted;
            }
        }
        writeByte(doneFd);
    }
}

// Takes the nearest rank, on a copy, so the caller's order stays. With 20 values, p = 0.5 gives
// 0.5 * 19 + 0.5 = 10, the eleventh smallest; p = 1.0 gives 19.5, cut to 19, the largest. The
// values must not be empty, or size() - 1 wraps around.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

Options parse(int argc, char** argv)
{
    Options options;
    const option longOptions[] = {
        {"displays", required_argument, nullptr, 'n'},
        {"rounds", required_argument, nullptr, 'r'},
        {"bytes", required_argument, nullptr, 'b'},
        {nullptr, 0, nullptr, 0},
    };
    int code = 0;
    while ((code = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        switch (code) {
        case 'n':
            options.displays = std::atoi(optarg);
            break;
        case 'r':
            options.rounds = std::atoi(optarg);
            break;
        case 'b':
            options.bytes = std::atoi(optarg);
            break;
        default:
            std::fprintf(stderr, "usage: %s [--displays N] [--rounds R] [--bytes B]\n", argv[0]);
            std::exit(2);
        }
    }
    // atoi gives 0 for text that does not start with a number, so such an argument is refused here
    // too.
    if (options.displays < 1 || options.rounds < 1 || options.bytes < 1) {
        std::fprintf(stderr, "displays, rounds and bytes must be positive\n");
        std::exit(2);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    raiseDescriptorLimit();

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back into
    // address, where the reader finds it after the fork. Listening before the fork lets the reader
    // connect at once, its connections queueing until they are accepted.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4096) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        fail("listen");
    }
    // sent carries the sender's word that a round is out; done carries the reader's word that it
    // has arrived.
    int sent[2];
    int done[2];
    if (pipe(sent) != 0 || pipe(done) != 0) {
        fail("pipe");
    }
    const pid_t reader = fork();
    if (reader == 0) {
        // Each process closes the pipe ends it does not use. Otherwise it would itself keep the
        // pipe open, and a read from a partner that has died would wait forever instead of ending
        // in readByte's failure.
        close(sent[1]);
        close(done[0]);
        runReader(options, ntohs(address.sin_port), sent[0], done[1]);
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(0);
    }
    close(sent[0]);
    close(done[1]);
    pinTo(0);

    std::vector<int> sockets;
    const int one = 1;
    for (int i = 0; i < options.displays; ++i) {
        // The listener blocks, so this waits for each display in turn. The accepted socket does
        // not block, so a full send buffer shows up as a failed or short send rather than as a
        // wait.
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd < 0) {
            fail("accept");
        }
        // Without this, Nagle's algorithm may hold back the tail of a frame until earlier data is
        // acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockets.push_back(fd);
    }
    // An unmasked binary WebSocket frame of the given total size.
    std::vector<char> frame(static_cast<std::size_t>(options.bytes), 'x');
    // 0x82 is the final-fragment bit 0x80 with opcode 2, binary. The reader only counts bytes and
    // does not parse the frame.
    frame[0] = static_cast<char>(0x82);

    std::vector<double> cpu;
    for (int round = 0; round < options.rounds; ++round) {
        // The pause lies outside the measured span, as cpu0 is read after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double cpu0 = threadCpuMs();
        for (const int fd : sockets) {
            // A partly sent frame has to end the run, because the reader would wait for the rest
            // without a time limit. MSG_NOSIGNAL turns a closed connection into an error here
            // instead of a SIGPIPE.
            if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
                fail("send (short: raise the socket buffers or lower --bytes)");
            }
        }
        // Read before the pipe write, so that waking the reader is not part of the figure. Waiting
        // for the answer then makes the next round start with the frames of this one read.
        cpu.push_back(threadCpuMs() - cpu0);
        writeByte(sent[1]);
        readByte(done[0]);
    }
    waitpid(reader, nullptr, 0);

    std::printf("%d displays, %d-byte frames, %d rounds\n", options.displays, options.bytes, options.rounds);
    std::printf("sender CPU per round p50 / max (ms)  %.2f / %.2f\n", percentile(cpu, 0.5), percentile(cpu, 1.0));
    std::printf("FLOOR {\"displays\":%d,\"bytes\":%d,\"rounds\":%d,\"cpuP50\":%.3f}\n", options.displays, options.bytes,
                options.rounds, percentile(cpu, 0.5));
    return 0;
}
