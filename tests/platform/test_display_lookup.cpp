// The look at why the X display that DISPLAY names took no connection, held to its bound where the
// display's host is named on a name server that answers xcb's own lookup and then stalls: the game's
// own lookup of that host, as a start's words on the display are made, holds the start no longer than
// xcb's connect is given, far from the resolver's own time-out.
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/display_watch.h"
#include "support/child.h"
#include "support/scratch_folder.h"

namespace {

// How long the child may take before its alarm ends it: well past the stall below, so that a look the
// stall holds fails by its time, said, rather than by the alarm.
constexpr unsigned kHeldForGoodAfter = 60;

// The resolver's wait for an answer: far past the 2 s that xcb's connect is given.
constexpr int kNameServerWaits = 20;

// The child's exit where the system gives it no namespaces of its own.
constexpr int kNoNamespace = 9;

// In a child with a network of its own: its loopback up (a new network's is down).
bool LoopbackUp() {
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(probe, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(probe, SIOCSIFFLAGS, &request) == 0;
    close(probe);
    return up;
}

// A name server on UDP 127.0.0.1:53, on a thread of its own, that answers the first question of each
// kind about any name (IPv4's address: 127.0.0.1; IPv6's: none) and never answers another: the first
// lookup of a host is answered, every later one stalls. `held` counts the questions left unanswered.
bool StartAStallingNameServer(std::atomic<int>& held) {
    const int server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    std::thread([server, &held] {
        bool answeredA = false, answeredAaaa = false;
        for (;;) {
            unsigned char question[512];
            sockaddr_in from = {};
            socklen_t fromLength = sizeof from;
            const ssize_t got =
                recvfrom(server, question, sizeof question, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 12) continue;
            // The header, then the question: the name's labels to the empty one, its type and class.
            size_t end = 12;
            while (end < static_cast<size_t>(got) && question[end] != 0) end += question[end] + 1u;
            end += 5;
            if (end > static_cast<size_t>(got)) continue;
            const int type = question[end - 4] << 8 | question[end - 3];
            bool& answered = type == 1 ? answeredA : answeredAaaa;
            if ((type != 1 && type != 28) || answered) {
                ++held;
                continue;
            }
            answered = true;
            std::string answer(reinterpret_cast<const char*>(question), end);
            // An answer, with the question's own opcode and wish for recursion; one record, or none.
            answer[2] = static_cast<char>(0x80 | (question[2] & 0x79));
            answer[3] = static_cast<char>(0x80);
            answer[6] = 0, answer[7] = type == 1 ? 1 : 0;
            answer[8] = answer[9] = answer[10] = answer[11] = 0;
            if (type == 1) answer += std::string("\xc0\x0c\0\x01\0\x01\0\0\0\0\0\x04\x7f\0\0\x01", 16);
            sendto(server, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
        }
    }).detach();
    return true;
}

// Over TCP to a host whose name server answers xcb's lookup (127.0.0.1, where nothing listens: the
// connect is refused at once) and stalls the game's own: the look at why still ends within xcb's
// bound, the display said to be one that could not be reached. In a child with a network and mounts
// of its own: the host's files say that hosts are looked up with that name server, as a system's that
// asks the name servers does.
TEST(WhyTheNamedDisplaysTookNoConnection, LooksUpTheDisplaysHostWithinTheBoundWhereItsNameServerStalls) {
    if (geteuid() != 0) GTEST_SKIP() << "a network and mounts of the test's own need root";
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const struct {
        const char* file;
        std::string text;
    } files[] = {
        {"/etc/resolv.conf",
         "nameserver 127.0.0.1\noptions timeout:" + std::to_string(kNameServerWaits) + " attempts:1\n"},
        {"/etc/nsswitch.conf", "hosts: files dns\n"},
        {"/etc/hosts", "127.0.0.1 localhost\n"},
    };
    for (const auto& f : files) std::ofstream(scratch.path() + std::strrchr(f.file, '/')) << f.text;
    const std::string name = "bx2-stalls.test:0";
    const ChildResult child = RunInChild([&] {
        alarm(kHeldForGoodAfter);
        if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            std::_Exit(kNoNamespace);
        }
        if (!LoopbackUp()) std::_Exit(10);
        for (const auto& f : files) {
            const std::string own = scratch.path() + std::strrchr(f.file, '/');
            if (mount(own.c_str(), f.file, nullptr, MS_BIND, nullptr) != 0) std::_Exit(11);
        }
        static std::atomic<int> held{0};
        if (!StartAStallingNameServer(held)) std::_Exit(12);
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", name.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        const std::string why = WhyTheNamedDisplaysTookNoConnection();
        const auto took = std::chrono::steady_clock::now() - start;
        // The game's lookup asked at once; a busy machine may have kept its question from the server.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (held.load() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::printf("%lld %d %s",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                    held.load(), why.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    if (child.exitStatus == kNoNamespace) GTEST_SKIP() << "no network namespace of the test's own is permitted here";
    ASSERT_EQ(child.exitStatus, 0) << child.err;
    std::istringstream out(child.out);
    long long ms = -1;
    int held = -1;
    std::string why;
    out >> ms >> held;
    std::getline(out >> std::ws, why);
    std::printf("In %lld ms, with %d questions held: %s\n", ms, held, why.c_str());
    EXPECT_GE(held, 1) << "the name server held no lookup: the bound was not what was timed";
    EXPECT_LT(ms, 5000) << "the look was held past the bound, as long as the name server's stall";
    const std::string expected = "the X display \"" + name + "\" could not be reached";
    EXPECT_EQ(why.substr(0, expected.size()), expected);
}

}  // namespace
