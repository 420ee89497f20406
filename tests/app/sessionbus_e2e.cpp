// The desktop's session bus as a run of the game finds it and leaves it. Where the session has
// none (a bare X session, an SSH login with X forwarding) the game launches none, though D-Bus
// would, through dbus-launch, where dbus-x11 is installed: a daemon that outlives the game, and
// ~/.dbus written. Where it has one, at $XDG_RUNTIME_DIR/bus or named by DBUS_SESSION_BUS_ADDRESS,
// the game is on it. Either way the browser that Help starts finds the session as the game did. One
// that takes the connection and never answers holds nothing: it is said, and taken for none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/e2e_screens.h"
#include "support/scratch_folder.h"
#include "support/silent_session_bus.h"
#include "support/support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Each process by its id and command line, for a message.
std::string Described(const std::vector<pid_t>& pids) {
    std::string said;
    for (const pid_t pid : pids) {
        std::string command = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        said += "\n  " + std::to_string(pid) + ": " + command;
    }
    return said;
}

// The value of a variable in an environment of a line each, as getenv reads it (the first entry of the
// name); nullopt when it is not set.
std::optional<std::string> Variable(const std::string& env, const std::string& name) {
    std::istringstream lines(env);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
    }
    return std::nullopt;
}

// An address set but empty is no bus: libdbus takes it as none, and would launch one. A bus that takes
// the connection and never answers (its daemon stopped, or hung) is none either: SDL's start would
// wait on it for good.
enum class Bus { None, EmptyAddress, InTheRuntimeFolder, Named, NeverAnswers };

struct BusCase {
    const char* name;
    Bus bus;
};

class DesktopSession : public ::testing::TestWithParam<BusCase> {};

TEST_P(DesktopSession, TheGameLaunchesNoBusIsOnTheOneThereIsAndTheBrowserFindsTheSessionAsItWas) {
    const BusCase c = GetParam();
    ASSERT_TRUE(fs::exists("/usr/bin/dbus-launch")) << "dbus-x11 is not installed (scripts/install-deps --tests)";
    DataFolder data({"app/quickpack"});
    ScratchFolder runtime, browser;
    // The browser: what it finds in its environment as it was given, a line each, written whole once
    // written; the shell keeps the last of two entries of a name, a program that reads it the first.
    const std::string found = browser.path() + "/environment.txt";
    std::ofstream(browser.path() + "/xdg-open") << "#!/bin/sh\n/usr/bin/tr '\\0' '\\n' < /proc/$$/environ > '" << found
                                                << ".part' && /bin/mv '" << found << ".part' '" << found << "'\n";
    fs::permissions(browser.path() + "/xdg-open", fs::perms::owner_all);
    // Found first by what launches a bus through the PATH (GLib's D-Bus), and records being run;
    // libdbus runs /usr/bin's, which the processes left and ~/.dbus show.
    const std::string launched = browser.path() + "/launched";
    std::ofstream(browser.path() + "/dbus-launch") << "#!/bin/sh\necho \"$@\" >> '" << launched << "'\nexit 1\n";
    fs::permissions(browser.path() + "/dbus-launch", fs::perms::owner_all);

    GameOptions options{.dataDir = data.Path(), .frameMs = 40};
    options.env = {{"XDG_RUNTIME_DIR", runtime.path()}, {"PATH", browser.path() + ":/usr/bin:/bin"}};
    std::optional<SessionBus> bus;
    if (c.bus == Bus::InTheRuntimeFolder) bus.emplace(runtime.path() + "/bus");
    if (c.bus == Bus::Named) {
        bus.emplace(browser.path() + "/named-bus");
        options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus->Address());
    }
    if (c.bus == Bus::EmptyAddress) options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "");
    const SilentSessionBus silent;
    if (c.bus == Bus::NeverAnswers) {
        ASSERT_FALSE(silent.Address().empty());
        options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", silent.Address());
    }
    if (bus) {
        ASSERT_TRUE(bus->Start());
    }

    GameRun game(options);
    game.SeedUserFile("data/prefs.xml", ShippedPrefs({{"currentPackName", "quickpack"}}));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForWindow(kTitle));
    const auto shown = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - started);
    std::printf("[ e2e ] the game's window stood %lld ms after its start\n", static_cast<long long>(shown.count()));
    EXPECT_LE(shown.count(), 10000);
    ASSERT_TRUE(game.WaitForScreen("the main menu", MenuWith(game, 6)));
    if (bus) {
        const std::vector<pid_t> clients = bus->Clients();
        EXPECT_NE(std::find(clients.begin(), clients.end(), game.Pid()), clients.end())
            << "the game is not on the session bus; on it:" << Described(clients);
    }
    game.Tap("h");
    ASSERT_TRUE(game.WaitForExit());
    EXPECT_EQ(game.ExitCode(), 0) << game.ExitDescription() << "\n" << game.Stderr();
    ASSERT_TRUE(game.WaitUntil("the browser to be started", [&] { return fs::exists(found); }));

    const std::vector<pid_t> left = game.ProcessesLeft();
    EXPECT_TRUE(left.empty()) << "left running after the game:" << Described(left);
    EXPECT_FALSE(fs::exists(game.GameHome() + "/.dbus")) << "written in the player's home";
    EXPECT_FALSE(fs::exists(launched)) << "dbus-launch was run: " << ReadFile(launched);
    const std::optional<std::string> given = Variable(ReadFile(found), "DBUS_SESSION_BUS_ADDRESS");
    if (c.bus == Bus::Named) {
        EXPECT_EQ(given, bus->Address());
    } else if (c.bus == Bus::None || c.bus == Bus::EmptyAddress || c.bus == Bus::NeverAnswers) {
        // Named as absent, as for the game: its look for a desktop would otherwise launch one.
        EXPECT_EQ(given, "disabled:") << "xdg-open was left to launch a bus for the display";
    } else {
        EXPECT_EQ(given, std::nullopt) << "the browser was handed a bus the session does not have";
    }
    EXPECT_EQ(Variable(ReadFile(found), "XDG_RUNTIME_DIR"), runtime.path());
    const std::string said = "The session bus \"" + silent.Address() + "\" did not answer Brondelvix 2! within 2 s";
    EXPECT_EQ(Occurrences(game.Stderr(), said), c.bus == Bus::NeverAnswers ? 1 : 0) << game.Stderr();
}

INSTANTIATE_TEST_SUITE_P(With, DesktopSession,
                         ::testing::Values(BusCase{"NoBus", Bus::None}, BusCase{"AnEmptyAddress", Bus::EmptyAddress},
                                           BusCase{"ABusInTheRuntimeFolder", Bus::InTheRuntimeFolder},
                                           BusCase{"ABusNamed", Bus::Named},
                                           BusCase{"ABusThatNeverAnswers", Bus::NeverAnswers}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
