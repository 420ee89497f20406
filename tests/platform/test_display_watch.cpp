// The watch of the display on a Wayland compositor that goes away: the look without waiting that a
// wait taking in no events makes ends the run as the display's loss, whether SDL told of the broken
// connection as that look pumped its events or had told of it already, before the watch began.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/display_watch.h"
#include "platform/run_ends.h"
#include "support/child.h"
#include "support/own_x_server.h"
#include "support/scratch_folder.h"

namespace {

// Whether the process has ended: gone, or waiting to be reaped, its connections closed either way.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    return name != std::string::npos && line.size() > name + 2 && line[name + 2] == 'Z';
}

// A Wayland compositor of the test's own while this lives: weston, on an X server of its own, its
// socket kSocket in a runtime folder of its own. Started() is false where the socket was not there
// within ten seconds.
class OwnCompositor {
public:
    static constexpr const char* kSocket = "bx2-test";
    OwnCompositor() {
        if (server_.Name().empty() || folder_.path().empty()) return;
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", server_.Name().c_str(), 1);
            setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", "--width=320", "--height=240",
                   "--shell=kiosk-shell.so", (std::string("--socket=") + kSocket).c_str(), nullptr);
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && !Started() && !Ended(pid_) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~OwnCompositor() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    OwnCompositor(const OwnCompositor&) = delete;
    OwnCompositor& operator=(const OwnCompositor&) = delete;

    bool Started() const { return std::filesystem::exists(folder_.path() + "/" + kSocket); }
    const std::string& RuntimeFolder() const { return folder_.path(); }
    pid_t Pid() const { return pid_; }

private:
    const OwnXServer server_;
    ScratchFolder folder_;
    pid_t pid_ = -1;
};

// The game's window made hidden on the compositor, which is then killed; the window is watched, and
// the display looked at. SDL tells of a broken connection once, with the quit that the watch looks
// for, and may have told of it before the watch began.
TEST(EndIfTheDisplayWentAway, EndsTheRunAsTheDisplaysLossOnACompositorGoneWhereverSDLToldOfIt) {
    const struct Case {
        const char* name;
        bool toldBefore;
    } cases[] = {
        {"told as the look pumps the events", false},
        {"told before the watch began", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OwnCompositor compositor;
        ASSERT_TRUE(compositor.Started())
            << "weston or Xvfb did not start (scripts/install-deps --tests installs them)";
        const ChildResult child = RunInChild([&] {
            setenv("XDG_RUNTIME_DIR", compositor.RuntimeFolder().c_str(), 1);
            setenv("WAYLAND_DISPLAY", OwnCompositor::kSocket, 1);
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::_Exit(10);
            SDL_Window* const window = SDL_CreateWindow("game", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
            if (!window) std::_Exit(11);
            SetHeldWrites([] { std::fputs("held written;", stdout), std::fflush(stdout); });
            kill(compositor.Pid(), SIGKILL);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!Ended(compositor.Pid())) {
                if (std::chrono::steady_clock::now() >= until) std::_Exit(12);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            SDL_Event event;
            while (c.toldBefore && !(SDL_PollEvent(&event) && event.type == SDL_QUIT)) {
                if (std::chrono::steady_clock::now() >= until) std::_Exit(13);
            }
            EndWhenTheCompositorGoesAway(window);
            EndIfTheDisplayWentAway();
            std::fputs("went on;", stdout);
        });
        EXPECT_EQ(child.exitStatus, 1) << child.err;
        EXPECT_EQ(child.out, "held written;");
        EXPECT_EQ(child.err, "Brondelvix 2! lost its display (the Wayland compositor went away) and ends.\n");
    }
}

}  // namespace
