// What the game says of a named display that took no connection: one line of printable text,
// bounded, whatever the display answers; a refusal without a reason said as one, never with an error
// the system left from before; a name the X library cannot read, or a host no one can find, said so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/display_watch.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "support/child.h"
#include "support/own_compositor.h"
#include "support/refusing_x_display.h"

namespace {

// Every byte printable, no line's end: what a terminal shows as one line.
bool OneLine(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < ' ' || byte == 0x7f) return false;
    }
    return true;
}

TEST(WhyTheNamedDisplaysTookNoConnection, SaysEachDisplayInOneBoundedLineWithTheLibrarysOwnReason) {
    const std::string longReason(200'000, 'x');
    const struct {
        const char* what;
        std::optional<std::string> answer;  // a refusing display's, named by DISPLAY; none: `display`
        std::string display;
        std::string said;        // after `the X display "NAME"`
        bool atItsFile = false;  // the refusing display's socket its file alone, not the abstract one
    } cases[] = {
        {"a reason of 200,000 bytes", RefusingXDisplay::Refusal(longReason), "",
         " refused the connection (" + longReason.substr(0, 199) + "…)"},
        {"a reason of lines, control bytes and bytes past ASCII",
         RefusingXDisplay::Refusal("Go\naway\x1b[2J now\r\n\t\xc3\xa9t\xc3\xa9 too.\n"), "",
         " refused the connection (Go away [2J now ??t?? too)"},
        {"an empty reason", RefusingXDisplay::Refusal(""), "", " refused the connection, giving no reason"},
        {"the same at the display's file alone", RefusingXDisplay::Refusal(""), "",
         " refused the connection, giving no reason", true},
        {"a name the X library cannot read", std::nullopt, ":abc", " is not a display name the X library can read"},
        {"the same with a line's end in it", std::nullopt, ":a\nb\x07",
         " is not a display name the X library can read"},
        {"an unknown host", std::nullopt, "bx2-no-such-host.invalid:0", " names a host that could not be found ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<RefusingXDisplay> refusing;
        std::string display = c.display;
        if (c.answer) {
            refusing.emplace(*c.answer, c.atItsFile);
            ASSERT_FALSE(refusing->Name().empty()) << "no display number was free";
            display = refusing->Name() + display;
        }
        const ChildResult child = RunInChild([&] {
            unsetenv("WAYLAND_DISPLAY");
            setenv("DISPLAY", display.c_str(), 1);
            const std::string why = WhyTheNamedDisplaysTookNoConnection();
            std::fwrite(why.data(), 1, why.size(), stdout);
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(child.exitStatus, 0) << child.err;
        EXPECT_EQ(child.err, "") << "written past the game's line";
        EXPECT_TRUE(OneLine(child.out)) << child.out;
        EXPECT_LE(child.out.size(), 300u);
        std::string name = display;
        for (char& c : name) {
            if (c == '\n' || c == '\x07') c = ' ';
        }
        while (!name.empty() && name.back() == ' ') name.pop_back();
        const std::string expected = "the X display \"" + name + "\"" + c.said;
        EXPECT_EQ(child.out.substr(0, expected.size()), expected);
    }
}

// SDL's video start, as the game starts it, beside an X display that refuses it with a reason of
// 200,000 bytes, which xcb writes whole on standard error as it tries it. The look before SDL's start
// keeps what xcb wrote, and SDL is never handed that display. Where no other display takes the game,
// the refusal is said once, in the game's own bounded line; where SDL goes on with a compositor, the
// game says it starts on another display, and why, in one such line.
TEST(SdlsVideoStart, SaysAnXDisplaysReasonInOneBoundedLine) {
    const std::string longReason(200'000, 'x');
    const RefusingXDisplay refusing(RefusingXDisplay::Refusal(longReason));
    ASSERT_FALSE(refusing.Name().empty()) << "no display number was free";
    for (const bool compositorBeside : {false, true}) {
        SCOPED_TRACE(compositorBeside ? "a compositor beside it" : "no other display");
        std::optional<OwnCompositor> compositor;
        if (compositorBeside) {
            compositor.emplace("bx2-words");
            ASSERT_TRUE(compositor->Started()) << "weston did not start";
        }
        const ChildResult child = RunInChild([&] {
            SetBackend(Backend::Real);
            unsetenv("SDL_VIDEODRIVER");
            setenv("DISPLAY", refusing.Name().c_str(), 1);
            if (compositor) {
                setenv("XDG_RUNTIME_DIR", compositor->RuntimeFolder().c_str(), 1);
                setenv("WAYLAND_DISPLAY", compositor->Socket().c_str(), 1);
            } else {
                unsetenv("WAYLAND_DISPLAY");
            }
            std::string why;
            const bool available = DisplayAvailable(why);
            std::fputs(available ? "available" : why.c_str(), stdout);
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(child.exitStatus, 0) << child.err;
        const std::string said = longReason.substr(0, 199) + "…";
        if (compositorBeside) {
            EXPECT_EQ(child.out, "available");
            EXPECT_EQ(child.err, "Brondelvix 2! starts on another display: the X display \"" + refusing.Name() +
                                     "\" refused the connection (" + said + ").\n");
        } else {
            EXPECT_EQ(child.out, "the X display \"" + refusing.Name() + "\" refused the connection (" + said + ")");
            EXPECT_EQ(child.err, "") << "written past the game's line";
        }
    }
}

// What a library writes as SDL's video starts on a display that answered (libwayland's every message,
// where WAYLAND_DEBUG asks for them) is said as that library's, on that display, in one bounded line.
TEST(SdlsVideoStart, SaysWhatALibrarySaidAsItStartedAsThatLibrarysOnItsDisplay) {
    const OwnCompositor compositor("bx2-said");
    ASSERT_TRUE(compositor.Started()) << "weston did not start";
    const ChildResult child = RunInChild([&] {
        SetBackend(Backend::Real);
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "wayland", 1);
        setenv("XDG_RUNTIME_DIR", compositor.RuntimeFolder().c_str(), 1);
        setenv("WAYLAND_DISPLAY", compositor.Socket().c_str(), 1);
        setenv("WAYLAND_DEBUG", "1", 1);
        std::string why;
        std::fputs(DisplayAvailable(why) ? "available" : why.c_str(), stdout);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(child.exitStatus, 0) << child.err;
    EXPECT_EQ(child.out, "available");
    const std::string said =
        "A library said, as Brondelvix 2! started on the Wayland display \"" + compositor.Socket() + "\": ";
    const std::string first = child.err.substr(0, child.err.find('\n'));
    EXPECT_TRUE(first.starts_with(said)) << child.err;
    // 200 characters at most, "…" one of them.
    EXPECT_LE(first.size(), said.size() + 199 + std::string("…").size());
    EXPECT_TRUE(OneLine(first)) << first;
}

}  // namespace
