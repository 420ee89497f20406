// The end-to-end harness: starts a virtual X server and the game on it, feeds it input
// through XTest and reads back the screen, the game's output and the files it wrote.
#include "support/e2e.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/extensions/shmproto.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;
constexpr Millis kPoll{40};
// Without a gap, SDL takes a release followed at once by a press of the same key for
// auto-repeat and drops it.
constexpr int kKeyGapMs = 20;

// Every process's number, as /proc lists them.
std::vector<pid_t> EveryProcess() {
    std::vector<pid_t> pids;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) {
            pids.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return pids;
}

// The processes of the run: the test's own and every one it started, its children's children too (X
// servers, the compositor and its XWayland, the game and what the game started).
std::vector<pid_t> RunsProcesses() {
    std::multimap<pid_t, pid_t> children;
    for (const pid_t pid : EveryProcess()) {
        if (const std::optional<ProcessState> process = StateOf(pid)) children.emplace(process->parent, pid);
    }
    std::vector<pid_t> run = {getpid()};
    for (size_t at = 0; at < run.size(); ++at) {
        const auto [first, last] = children.equal_range(run[at]);
        for (auto child = first; child != last; ++child) run.push_back(child->second);
    }
    return run;
}

// How long the main thread of a process has waited for a processor, in all (the scheduler's run
// delay); none where the system does not tell.
std::optional<uint64_t> RunDelayNs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    uint64_t ran = 0, waited = 0;
    if (!(in >> ran >> waited)) return std::nullopt;
    return waited;
}

// The time a wait has taken, less what the machine's load took from the run: at each look, the
// longest that the main thread of any of the run's processes waited meanwhile for a processor. A wait
// a busy machine draws out goes on for as long as the run is kept from running, so that its bound is
// counted in the run's own time; a run stalled by a fault, asleep or spinning, reaches the bound
// as soon as on a quiet machine.
class RunTime {
public:
    // From the first look, whose finding of the run's processes a busy machine may draw out: waits
    // meanwhile would go uncounted, as nothing was known to compare them with.
    RunTime() {
        Held();
        last_ = Clock::now();
    }
    Millis Elapsed() {
        const Clock::time_point now = Clock::now();
        if (now - last_ >= kLookEvery) {
            const Clock::duration gone = now - last_;
            counted_ += gone - std::min<Clock::duration>(Held(), gone);
            last_ = now;
        }
        return std::chrono::duration_cast<Millis>(counted_ + (now - last_));
    }

private:
    static constexpr Millis kLookEvery{250};
    static constexpr Millis kFindEvery{1000};
    // The longest wait for a processor since the last look, of the processes known then.
    Clock::duration Held() {
        if (Clock::now() >= found_ + kFindEvery) {
            processes_ = RunsProcesses();
            found_ = Clock::now();
        }
        std::map<pid_t, uint64_t> now;
        uint64_t most = 0;
        for (const pid_t pid : processes_) {
            const std::optional<uint64_t> waited = RunDelayNs(pid);
            if (!waited) continue;
            const auto before = waited_.find(pid);
            if (before != waited_.end() && *waited >= before->second) most = std::max(most, *waited - before->second);
            now[pid] = *waited;
        }
        waited_ = std::move(now);
        return std::chrono::nanoseconds(most);
    }
    Clock::time_point last_, found_{};
    Clock::duration counted_{};
    std::vector<pid_t> processes_;
    std::map<pid_t, uint64_t> waited_;
};

std::string Seconds(Millis ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(ms.count()) / 1000.0);
    return buf;
}

// A file name from a description: "the title drawn" -> "the-title-drawn".
std::string Slug(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
        if (out.size() >= 48) break;
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.empty() ? "screen" : out;
}

// The code points of UTF-8 text; a broken sequence gives what its bits say.
std::vector<unsigned long> CodePoints(const std::string& text) {
    std::vector<unsigned long> out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        unsigned long cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The keysym that types a character: Latin-1 keysyms are the codes themselves, the others
// are 0x1000000 + the code point.
unsigned long KeysymOfCharacter(unsigned long cp) {
    if (cp == '\n') return XK_Return;
    if (cp == '\t') return XK_Tab;
    if (cp == '\b') return XK_BackSpace;
    return cp < 0x100 ? cp : 0x1000000 + cp;
}

std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The X library's default handlers end the process; a window that vanishes between two
// requests is normal here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
int ServerGone(Display*) {
    std::fprintf(stderr, "e2e: the virtual X server went away\n");
    std::fflush(stderr);
    return 0;
}

struct ChildIo {
    std::string stdoutPath, stderrPath;
    int passFd = -1;            // handed to the child as fd 3
    int deathSignal = SIGKILL;  // sent to the child when the test process dies
    // The folder the child starts in; empty: the test's own.
    std::string workingDir = {};
    Stream stdoutAs = Stream::File, stderrAs = Stream::File;
    // Where the readers of full pipes are kept.
    std::vector<int>* fullPipeReaders = nullptr;
};

// What stands for a standard stream that the child is to have closed.
constexpr int kClosedStream = -2;

// The descriptor a child's standard stream is to be: the file's, or the writing end of a pipe whose
// reading end is closed already, or full and kept in `readers`; kClosedStream for none. -1 where it
// could not be made.
int StreamFor(Stream as, const std::string& path, std::vector<int>* readers) {
    if (as == Stream::File) return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (as == Stream::Closed) return kClosedStream;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    if (as == Stream::PipeWithoutReader || !readers) {
        close(ends[0]);
        return ends[1];
    }
    readers->push_back(ends[0]);
    // Filled without waiting, then handed over as a launcher's pipe is, waiting.
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, '#');
    while (write(ends[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    return ends[1];
}

// Starts a program in its own process group. The child dies with the test process, so
// nothing is left behind even when the test binary itself is killed.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const ChildIo& io,
            std::string& error) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int err = StreamFor(io.stderrAs, io.stderrPath, io.fullPipeReaders);
    int out = io.stdoutAs != Stream::AsStandardError ? StreamFor(io.stdoutAs, io.stdoutPath, io.fullPipeReaders)
              : err >= 0                             ? fcntl(err, F_DUPFD_CLOEXEC, 0)
                                                     : err;
    pid_t parent = getpid();
    pid_t pid = (in >= 0 && out != -1 && err != -1) ? fork() : -1;
    if (pid == 0) {
        setpgid(0, 0);
        // The tests signal what they start.
        DefaultSignalsForAChild();
        prctl(PR_SET_PDEATHSIG, io.deathSignal);
        if (getppid() != parent) _exit(127);
        dup2(in, 0);
        for (const auto& [stream, number] : {std::pair{out, 1}, std::pair{err, 2}}) {
            if (stream == kClosedStream) {
                close(number);
            } else {
                dup2(stream, number);
            }
        }
        if (io.passFd >= 0) {
            if (io.passFd == 3) {
                fcntl(3, F_SETFD, 0);
            } else {
                dup2(io.passFd, 3);
            }
        }
        close_range(io.passFd >= 0 ? 4 : 3, ~0U, 0);
        if (!io.workingDir.empty() && chdir(io.workingDir.c_str()) != 0) _exit(127);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    // Here too, so that the group exists before anyone signals it.
    if (pid > 0) setpgid(pid, pid);
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return pid;
}

// Ends a process group: politely first when asked, then for sure; reaps the leader.
void EndGroup(pid_t pid, bool polite, int* status) {
    if (pid <= 0) return;
    int st = 0;
    if (polite) {
        kill(-pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, &st, WNOHANG) == pid) {
                if (status) *status = st;
                return;
            }
            std::this_thread::sleep_for(Millis(20));
        }
    }
    kill(-pid, SIGKILL);
    waitpid(pid, &st, 0);
    if (status) *status = st;
}

std::string TestFolderName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// A window's title as UTF-8: _NET_WM_NAME, or the older WM_NAME.
std::string WindowTitle(Display* d, Window w) {
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// The program's own window of a top-level one: under a window manager, the frame it put around it
// holds it, marked by the WM_STATE the manager gives it; with none, the top-level window itself.
::Window ClientWindow(Display* d, ::Window top) {
    const Atom state = XInternAtom(d, "WM_STATE", False);
    std::vector<::Window> look = {top};
    for (size_t at = 0; at < look.size() && at < 64; ++at) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool marked = XGetWindowProperty(d, look[at], state, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                               &after, &data) == Success &&
                            type != None;
        if (data) XFree(data);
        if (marked) return look[at];
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(d, look[at], &root, &parent, &children, &n) && children) {
            look.insert(look.end(), children, children + n);
            XFree(children);
        }
    }
    return top;
}

// A swap as the server takes it from the game: the whole picture put into the window, through
// shared memory (MIT-SHM's PutImage) or, where that is missing, the core PutImage; or a window
// mapped. Each carries its window at the same place.
template <class Recorded>
void OnRecorded(XPointer recorded, XRecordInterceptData* data) {
    if (data->category == XRecordFromClient && data->data_len >= 2) {
        uint32_t window = 0;
        std::memcpy(&window, data->data + 4, sizeof window);
        if (data->client_swapped) window = __builtin_bswap32(window);
        Recorded& r = *reinterpret_cast<Recorded*>(recorded);
        if (data->data[0] == X_MapWindow) {
            r.mapped.push_back(window);
        } else {
            ++r.swaps[window];
        }
    }
    XRecordFreeData(data);
}

}  // namespace

// ---------------------------------------------------------------------------
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

PixelTest IsDark(int maxChannel) {
    return [=](Rgb c) { return c.r <= maxChannel && c.g <= maxChannel && c.b <= maxChannel; };
}
PixelTest IsLight(int minChannel) {
    return [=](Rgb c) { return c.r >= minChannel && c.g >= minChannel && c.b >= minChannel; };
}
PixelTest IsNear(Rgb colour, int tolerance) {
    return [=](Rgb c) {
        return std::abs(c.r - colour.r) <= tolerance && std::abs(c.g - colour.g) <= tolerance &&
               std::abs(c.b - colour.b) <= tolerance;
    };
}
PixelTest IsNotBlack() {
    return [](Rgb c) { return c.r || c.g || c.b; };
}

// ---------------------------------------------------------------------------
Screenshot::Screenshot(int width, int height, std::vector<uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb)) {}

Region Screenshot::Clip(Region r) const {
    int x0 = std::clamp(r.x, 0, width_), y0 = std::clamp(r.y, 0, height_);
    int x1 = std::clamp(r.x + r.w, 0, width_), y1 = std::clamp(r.y + r.h, 0, height_);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

Rgb Screenshot::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
    return {p[0], p[1], p[2]};
}

Rgb Screenshot::Mean(Region r) const {
    r = Clip(r);
    long long sum[3] = {0, 0, 0}, n = static_cast<long long>(r.w) * r.h;
    if (n == 0) return {};
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            Rgb c = At(x, y);
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
        }
    }
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

int Screenshot::Count(Region r, const PixelTest& test) const {
    r = Clip(r);
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) n += test(At(x, y)) ? 1 : 0;
    }
    return n;
}

bool Screenshot::Any(Region r, const PixelTest& test) const { return Count(r, test) > 0; }

bool Screenshot::All(Region r, const PixelTest& test) const {
    r = Clip(r);
    return Count(r, test) == r.w * r.h;
}

int Screenshot::Differences(const Screenshot& other, Region r, int tolerance) const {
    r = Clip(r);
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) n += IsNear(other.At(x, y), tolerance)(At(x, y)) ? 0 : 1;
    }
    return n;
}

bool Screenshot::SavePng(const std::string& path) const {
    if (Empty()) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height_; ++y) {
            png_write_row(png, const_cast<png_bytep>(&rgb_[static_cast<size_t>(y) * width_ * 3]));
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::fclose(file) == 0 && ok;
}

// ---------------------------------------------------------------------------
GameRun::GameRun(GameOptions options) : options_(std::move(options)) {
    char pattern[] = "/tmp/bx2-e2e-XXXXXX";
    if (mkdtemp(pattern)) scratch_ = pattern;
    std::error_code ignored;
    fs::create_directories(scratch_ + "/home/.config", ignored);
    fs::create_directories(scratch_ + "/runtime", ignored);
    fs::permissions(scratch_ + "/runtime", fs::perms::owner_all, ignored);
    userFolder_ = options_.userFolder;
    if (userFolder_.empty()) {
        userFolder_ = scratch_ + "/home/.local/share/Vostrand/Brondelvix 2!/";
        fs::create_directories(userFolder_, ignored);
    }
}

GameRun::~GameRun() {
    if (::testing::Test::HasFailure()) KeepEvidence();
    StopGame();
    for (const int reader : fullPipeReaders_) close(reader);
    StopServer();
    std::error_code ignored;
    if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
}

void GameRun::SeedUserFile(const std::string& relative, const std::string& contents, mode_t mode) {
    fs::path path = userFolder_ + relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    if (chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "could not seed " << path;
}

void GameRun::CopyToUserFolder(const std::string& relative, const std::string& source) {
    fs::path path = userFolder_ + relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::copy(source, path, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) ADD_FAILURE() << "could not copy " << source << " to " << path << ": " << ec.message();
}

std::string GameRun::DisplayName() const { return ":" + std::to_string(display_); }

void GameRun::CloseWindow() {
    if (!x_) {
        ADD_FAILURE() << "no X connection to close the window through";
        return;
    }
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window_.id;
    close.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, window_.id, False, NoEventMask, &close);
    XFlush(x_);
}

void GameRun::ResizeWindow(int width, int height) {
    if (!x_ || !window_.id) {
        ADD_FAILURE() << "no window to resize: call WaitForWindow() first";
        return;
    }
    XResizeWindow(x_, window_.id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(x_, False);
}

void GameRun::FocusFollowsPointer() {
    if (!x_) return;
    XSetInputFocus(x_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
}

void GameRun::Uncover(unsigned long window) {
    if (!x_) return;
    XClearArea(x_, window, 0, 0, 0, 0, True);
    XSync(x_, False);
}

::testing::AssertionResult GameRun::StartServer() {
    if (x_) return ::testing::AssertionSuccess();
    if (scratch_.empty()) return ::testing::AssertionFailure() << "no temporary folder for the run";
    std::string xvfb = FindInPath("Xvfb");
    if (xvfb.empty()) return ::testing::AssertionFailure() << "Xvfb is not installed (scripts/install-deps --tests)";
    // -displayfd lets the server pick a free display and say which once it accepts clients. One that
    // ends before it says (it lost a display number to another server starting at the same moment, its
    // log full of "server already running" as it tried those in use) is started again; one still
    // starting is waited for as long as a busy machine may take.
    std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
    std::string number, error;
    for (int attempt = 0; attempt < 3 && number.find('\n') == std::string::npos; ++attempt) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
        // Ended politely even when the test process dies, so it removes its lock file and socket.
        ChildIo io{scratch_ + "/xvfb.out", scratch_ + "/xvfb.err", fds[1], SIGTERM};
        server_ = Spawn({xvfb, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "-br"},
                        {"PATH=/usr/bin:/bin"}, io, error);
        close(fds[1]);
        number.clear();
        bool ended = false;
        RunTime waiting;
        while (server_ > 0 && number.find('\n') == std::string::npos && waiting.Elapsed() < kDefaultWait) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[16];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) {
                ended = true;
                break;
            }
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos) break;
        EndGroup(server_, false, nullptr);
        server_ = -1;
        if (!ended) break;
    }
    if (number.find('\n') == std::string::npos) {
        return ::testing::AssertionFailure() << "the virtual X server did not start " << error << "\n"
                                             << Tail(scratch_ + "/xvfb.err", 10);
    }
    display_ = std::atoi(number.c_str());
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(ServerGone);
    x_ = XOpenDisplay(DisplayName().c_str());
    if (!x_) return ::testing::AssertionFailure() << "cannot connect to the virtual X server " << DisplayName();
    int event, errorBase, major, minor;
    if (!XTestQueryExtension(x_, &event, &errorBase, &major, &minor)) {
        return ::testing::AssertionFailure() << "the virtual X server has no XTEST extension";
    }
    screenWidth_ = DisplayWidth(x_, DefaultScreen(x_));
    screenHeight_ = DisplayHeight(x_, DefaultScreen(x_));
    StartCountingFrames();
    return ::testing::AssertionSuccess();
}

// The game's swaps and mapped windows, recorded from every client that connects from now on. A
// server without RECORD leaves the count at nothing, and WaitForFrames says so.
void GameRun::StartCountingFrames() {
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(x_, &major, &minor)) return;
    record_ = XOpenDisplay(DisplayName().c_str());
    if (!record_) return;
    XRecordRange* ranges[3] = {XRecordAllocRange(), XRecordAllocRange(), nullptr};
    ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_PutImage;
    ranges[1]->core_requests.first = ranges[1]->core_requests.last = X_MapWindow;
    int count = 2, shm = 0, event = 0, error = 0;
    if (XQueryExtension(x_, "MIT-SHM", &shm, &event, &error)) {
        ranges[2] = XRecordAllocRange();
        ranges[2]->ext_requests.ext_major.first = ranges[2]->ext_requests.ext_major.last =
            static_cast<unsigned char>(shm);
        ranges[2]->ext_requests.ext_minor.first = ranges[2]->ext_requests.ext_minor.last = X_ShmPutImage;
        count = 3;
    }
    XRecordClientSpec clients = XRecordFutureClients;
    recordContext_ = XRecordCreateContext(x_, 0, &clients, 1, ranges, count);
    for (XRecordRange* range : ranges) {
        if (range) XFree(range);
    }
    XSync(x_, False);
    if (!recordContext_ || !XRecordEnableContextAsync(record_, recordContext_, OnRecorded<Recorded>,
                                                      reinterpret_cast<XPointer>(&recorded_))) {
        XCloseDisplay(record_);
        record_ = nullptr;
    }
}

void GameRun::AddEnvironment(const std::vector<std::pair<std::string, std::string>>& env) {
    options_.env.insert(options_.env.end(), env.begin(), env.end());
}

::testing::AssertionResult GameRun::Start() {
    if (auto server = StartServer(); !server) return server;
    if (game_ > 0) return ::testing::AssertionFailure() << "the game was started already";
    std::string home = scratch_ + "/home";
    std::vector<std::pair<std::string, std::string>> set = {
        {"DISPLAY", DisplayName()},
        {"HOME", home},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"BX2_DATA_DIR", options_.dataDir.empty() ? std::string(BX2_E2E_DATA_DIR) : options_.dataDir},
        {"SDL_AUDIODRIVER", "dummy"},
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        // A session with no bus, as a bare X session or an SSH login has: none named (the test's
        // own is dropped below) and none in a runtime folder of the run's own. The game must
        // launch none, which D-Bus would do where dbus-x11 is installed.
        {"XDG_RUNTIME_DIR", scratch_ + "/runtime"},
    };
    auto put = [&](const std::string& name, const std::string& value) {
        auto same = std::find_if(set.begin(), set.end(), [&](const auto& kv) { return kv.first == name; });
        if (same == set.end()) {
            set.emplace_back(name, value);
        } else {
            same->second = value;
        }
    };
    // The game leaves by _Exit, where no leak check runs anyway; on the other ways out, the
    // GL drivers it unloads leave leaks no suppression can name, which would change its status.
    const char* asan = std::getenv("ASAN_OPTIONS");
    put("ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    if (options_.frameMs > 0) put("BX2_FRAME_MS", std::to_string(options_.frameMs));
    put("BX2_FRAME_TRACE", FrameTracePath());
    for (const auto& [name, value] : options_.env) put(name, value);
    // The test binary's own settings must not reach the game: it runs headless, and the
    // frame time or the X authority of the caller would change what the game does.
    const std::set<std::string> dropped = {"BX2_HEADLESS",
                                           "BX2_FIXTURES",
                                           "BX2_FRAME_MS",
                                           "BX2_FRAME_TRACE",
                                           "WAYLAND_DISPLAY",
                                           "XAUTHORITY",
                                           "DBUS_SESSION_BUS_ADDRESS"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e, name = entry.substr(0, entry.find('='));
        bool overridden = dropped.count(name) > 0;
        for (const std::string& gone : options_.unset) overridden = overridden || gone == name;
        for (const auto& kv : set) overridden = overridden || kv.first == name;
        if (!overridden) env.push_back(entry);
    }
    for (const auto& [name, value] : set) {
        if (std::find(options_.unset.begin(), options_.unset.end(), name) == options_.unset.end()) {
            env.push_back(name + "=" + value);
        }
    }

    for (const std::string& entry : env) {
        if (entry.starts_with("HOME=")) gameHome_ = entry.substr(5);
    }

    std::vector<std::string> argv = {options_.executable.empty() ? GameExecutable() : options_.executable};
    argv.insert(argv.end(), options_.args.begin(), options_.args.end());
    std::string error;
    ChildIo io{scratch_ + "/stdout.txt", scratch_ + "/stderr.txt"};
    io.workingDir = options_.workingDir;
    io.stdoutAs = options_.stdoutAs;
    io.stderrAs = options_.stderrAs;
    io.fullPipeReaders = &fullPipeReaders_;
    game_ = Spawn(argv, env, io, error);
    if (game_ < 0) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
::testing::AssertionResult GameRun::WaitUntil(const std::string& what, const std::function<bool()>& done,
                                              Millis timeout) {
    Clock::time_point start = Clock::now();
    RunTime waiting;
    while (true) {
        bool wasRunning = game_ > 0 && !exited_;
        if (done()) return ::testing::AssertionSuccess();
        Millis waited = std::chrono::duration_cast<Millis>(Clock::now() - start);
        // A game that ended will not bring it about any more; `done` had its last look.
        if (wasRunning && !Running()) {
            if (done()) return ::testing::AssertionSuccess();
            return Failure(what + ", but the game " + ExitDescription(), waited, nullptr);
        }
        if (waiting.Elapsed() >= timeout) return Failure(what, waited, nullptr);
        std::this_thread::sleep_for(kPoll);
    }
}

::testing::AssertionResult GameRun::WaitForWindow(const std::string& title, Millis timeout,
                                                  const std::function<bool(const WindowInfo&)>& which) {
    if (!x_) return ::testing::AssertionFailure() << "no X server: call Start() first";
    std::string what = title.empty() ? "a top-level window" : "the window \"" + title + "\"";
    auto found = WaitUntil(
        what + " to be mapped",
        [&] {
            ::Window root = DefaultRootWindow(x_), parent = 0, *children = nullptr;
            unsigned count = 0;
            XSync(x_, False);
            if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return false;
            bool seen = false;
            // Children come bottom to top: the last match is the topmost.
            for (unsigned i = count; i-- > 0 && !seen;) {
                const ::Window client = ClientWindow(x_, children[i]);
                XWindowAttributes a;
                if (!XGetWindowAttributes(x_, client, &a)) continue;
                if (a.map_state != IsViewable || a.c_class == InputOnly) continue;
                std::string name = WindowTitle(x_, client);
                if (!title.empty() && name != title) continue;
                int x = a.x, y = a.y;
                ::Window child = 0;
                XTranslateCoordinates(x_, client, root, 0, 0, &x, &y, &child);
                const WindowInfo found{client, x, y, a.width, a.height, name};
                if (which && !which(found)) continue;
                window_ = found;
                seen = true;
            }
            if (children) XFree(children);
            return seen;
        },
        timeout);
    if (!found || !options_.giveFocus) return found;
    // With no window manager, the keyboard goes to whatever is under the pointer unless told.
    XSetInputFocus(x_, window_.id, RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
    return found;
}

std::vector<uint32_t> GameRun::WindowProperty32(const std::string& property) {
    std::vector<uint32_t> items;
    if (!x_ || !window_.id) return items;
    const Atom atom = XInternAtom(x_, property.c_str(), False);
    long offset = 0;
    while (true) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, window_.id, atom, offset, 65536, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) != Success) {
            break;
        }
        // Xlib hands format-32 items over as longs, whatever their size on the wire.
        if (data && format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<uint32_t>(longs[i]));
        }
        if (data) XFree(data);
        if (format != 32 || after == 0 || count == 0) break;
        offset += static_cast<long>(count);
    }
    return items;
}

::testing::AssertionResult GameRun::WaitForScreen(const std::string& what,
                                                  const std::function<bool(const Screenshot&)>& test, Millis timeout) {
    if (!x_) return ::testing::AssertionFailure() << "no X server: call Start() first";
    Screenshot last;
    Clock::time_point start = Clock::now();
    RunTime waiting;
    // A screen that never came tells apart a game that stopped, one that ran without drawing and
    // one whose drawing did not reach the window.
    const long run = FramesRun(), drawn = FramesDrawn();
    while (true) {
        bool wasRunning = game_ > 0 && !exited_;
        last = Capture();
        if (test(last)) return ::testing::AssertionSuccess();
        Millis waited = std::chrono::duration_cast<Millis>(Clock::now() - start);
        if (wasRunning && !Running()) return Failure(what + ", but the game " + ExitDescription(), waited, &last);
        if (waiting.Elapsed() >= timeout) {
            return Failure(what, waited, &last) << "meanwhile the game ran " << FramesRun() - run << " frames and drew "
                                                << FramesDrawn() - drawn << "\n";
        }
        std::this_thread::sleep_for(kPoll);
    }
}

::testing::AssertionResult GameRun::WaitForExit(Millis timeout) {
    if (game_ <= 0) return ::testing::AssertionFailure() << "the game was never started";
    return WaitUntil(
        "the game to end", [&] { return !Running(); }, timeout);
}

::testing::AssertionResult GameRun::WaitForUserFile(const std::string& relative, Millis timeout) {
    return WaitUntil(
        "the file \"" + relative + "\" in the player's folder", [&] { return ReadUserFile(relative).has_value(); },
        timeout);
}

::testing::AssertionResult GameRun::WaitForUserFileChange(const std::string& relative, const std::string& before,
                                                          Millis timeout) {
    return WaitUntil(
        "the file \"" + relative + "\" in the player's folder to change",
        [&] {
            auto now = ReadUserFile(relative);
            return now && *now != before;
        },
        timeout);
}

::testing::AssertionResult GameRun::WaitForStdout(const std::string& text, Millis timeout) {
    return WaitUntil(
        "\"" + text + "\" on the game's standard output", [&] { return Stdout().find(text) != std::string::npos; },
        timeout);
}

::testing::AssertionResult GameRun::WaitForStderr(const std::string& text, Millis timeout) {
    return WaitUntil(
        "\"" + text + "\" on the game's standard error", [&] { return Stderr().find(text) != std::string::npos; },
        timeout);
}

long GameRun::FramesDrawn() {
    if (!x_ || !record_) return 0;
    // Two round trips first: the server sends what it recorded along with its answers, and by the
    // second answer all it took before the first is on its way. No swap made before the input a
    // test sends next is counted after it.
    XSync(x_, False);
    XSync(x_, False);
    XRecordProcessReplies(record_);
    return recorded_.swaps[window_.id];
}

std::vector<unsigned long> GameRun::WindowsMapped() {
    FramesDrawn();  // what the server has recorded so far
    return recorded_.mapped;
}

::testing::AssertionResult GameRun::WaitForDrawnFrames(int frames, Millis timeout) {
    return WaitForDrawnFramesAfter(FramesDrawn(), frames, timeout);
}

::testing::AssertionResult GameRun::WaitForDrawnFramesAfter(long drawn, int frames, Millis timeout) {
    if (!x_ || !window_.id) return ::testing::AssertionFailure() << "no game window: call WaitForWindow() first";
    if (!record_) return ::testing::AssertionFailure() << "the virtual X server cannot count frames (no RECORD)";
    const std::string what = frames == 1 ? "a frame drawn" : std::to_string(frames) + " frames drawn";
    return WaitUntil(
        what, [&] { return FramesDrawn() >= drawn + frames; }, timeout);
}

long GameRun::FramesRun() const {
    struct stat st {};
    return ::stat(FrameTracePath().c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

::testing::AssertionResult GameRun::WaitUntilInGameTime(const std::string& what, const std::function<bool()>& done,
                                                        Millis gameTime, Millis stall) {
    const long from = FramesRun(), budget = FramesIn(gameTime);
    long seen = from;
    const Clock::time_point start = Clock::now();
    RunTime waiting;
    Millis moved{0};
    while (true) {
        bool wasRunning = game_ > 0 && !exited_;
        // Counted before the look: frames the game runs after it (a still screen runs them fast)
        // must not end a wait whose state came in time.
        const long run = FramesRun();
        if (done()) return ::testing::AssertionSuccess();
        const Clock::time_point now = Clock::now();
        Millis waited = std::chrono::duration_cast<Millis>(now - start);
        if (wasRunning && !Running()) {
            if (done()) return ::testing::AssertionSuccess();
            return Failure(what + ", but the game " + ExitDescription(), waited, nullptr);
        }
        const Millis ran = waiting.Elapsed();
        if (run != seen) {
            seen = run;
            moved = ran;
        }
        if (run - from >= budget) {
            return Failure(what + " in " + Seconds(gameTime) + " of the game's time", waited, nullptr)
                   << "meanwhile the game ran " << run - from << " frames\n";
        }
        if (ran - moved >= stall) {
            return Failure(what + ", but the game ran no frame for " + Seconds(stall), waited, nullptr)
                   << "after " << run - from << " frames\n";
        }
        std::this_thread::sleep_for(kPoll);
    }
}

::testing::AssertionResult GameRun::WaitForScreenInGameTime(const std::string& what,
                                                            const std::function<bool(const Screenshot&)>& test,
                                                            Millis gameTime, Millis stall) {
    if (!x_) return ::testing::AssertionFailure() << "no X server: call Start() first";
    return WaitUntilInGameTime(
        what, [&] { return test(Capture()); }, gameTime, stall);
}

long GameRun::FramesIn(Millis gameTime) const {
    // A frame on the real clock counts the time since the last one, never less than a refresh.
    const long frameMs = options_.frameMs > 0 ? options_.frameMs : 1000 / 60;
    return static_cast<long>(gameTime.count()) / frameMs;
}

::testing::AssertionResult GameRun::WaitForFrames(int frames, Millis timeout) {
    return WaitForFramesAfter(FramesRun(), frames, timeout);
}

::testing::AssertionResult GameRun::WaitForFramesAfter(long run, int frames, Millis timeout) {
    if (game_ <= 0) return ::testing::AssertionFailure() << "no game running: call Start() first";
    const std::string what = frames == 1 ? "a frame run" : std::to_string(frames) + " frames run";
    return WaitUntil(
        what, [&] { return FramesRun() >= run + frames; }, timeout);
}

::testing::AssertionResult GameRun::Failure(const std::string& what, Millis waited, const Screenshot* shot) {
    auto failure = ::testing::AssertionFailure();
    failure << "waited " << Seconds(waited) << " for " << what << "\n";
    Screenshot fresh;
    if (!shot && x_) {
        fresh = Capture();
        shot = &fresh;
    }
    // Numbered within the test, in the order the waits failed.
    static std::map<std::string, int> failures;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "failed-%02d-", ++failures[TestFolderName()]);
    lastFailureShot_ = shot ? SaveScreenshot(*shot, prefix + Slug(what)) : "";
    if (!lastFailureShot_.empty()) failure << "the screen then: " << lastFailureShot_ << "\n";
    if (game_ > 0) {
        failure << "the game " << (Running() ? std::string("is still running") : ExitDescription()) << "\n";
        for (const char* stream : {"stderr", "stdout"}) {
            std::string tail = Tail(scratch_ + "/" + stream + ".txt", 15);
            if (!tail.empty()) failure << "--- last lines of its " << stream << " ---\n" << tail;
        }
    }
    return failure;
}

std::string GameRun::Tail(const std::string& path, int lines) const {
    std::string text = ReadFile(path);
    if (!text.empty() && text.back() != '\n') text += '\n';
    size_t from = text.size();
    for (int i = 0; i < lines && from > 0; ++i) {
        size_t lf = from >= 2 ? text.rfind('\n', from - 2) : std::string::npos;
        from = lf == std::string::npos ? 0 : lf + 1;
    }
    return text.substr(from);
}

// ---------------------------------------------------------------------------
void GameRun::Pause(int ms) { std::this_thread::sleep_for(Millis(ms)); }

unsigned long GameRun::KeysymNamed(const std::string& name) {
    static const std::pair<const char*, const char*> kShort[] = {
        {"Ctrl", "Control_L"}, {"Control", "Control_L"}, {"Shift", "Shift_L"},
        {"Alt", "Alt_L"},      {"Super", "Super_L"},     {"Enter", "Return"},
        {"Esc", "Escape"},     {"Space", "space"},       {"Backspace", "BackSpace"},
    };
    if (std::vector<unsigned long> one = CodePoints(name); one.size() == 1) return KeysymOfCharacter(one[0]);
    std::string x = name;
    for (const auto& [alias, real] : kShort) {
        if (name == alias) x = real;
    }
    KeySym sym = XStringToKeysym(x.c_str());
    if (sym == NoSymbol) ADD_FAILURE() << "no key is called \"" << name << "\"";
    return sym;
}

// The keycode that types `keysym`, and whether it needs Shift. A character missing from the
// keymap borrows a keycode that has none, as on-screen keyboards do.
unsigned GameRun::KeycodeFor(unsigned long keysym, bool& shifted) {
    shifted = false;
    KeyCode code = XKeysymToKeycode(x_, keysym);
    if (code != 0) {
        shifted = XkbKeycodeToKeysym(x_, code, 0, 0) != keysym && XkbKeycodeToKeysym(x_, code, 0, 1) == keysym;
        return code;
    }
    int low, high, perCode;
    XDisplayKeycodes(x_, &low, &high);
    KeySym* map = XGetKeyboardMapping(x_, static_cast<KeyCode>(low), high - low + 1, &perCode);
    unsigned spare = 0;
    for (int c = high; c >= low && spare == 0; --c) {
        bool empty =
            std::find(boundKeycodes_.begin(), boundKeycodes_.end(), static_cast<unsigned>(c)) == boundKeycodes_.end();
        for (int i = 0; i < perCode && empty; ++i) empty = map[(c - low) * perCode + i] == NoSymbol;
        if (empty) spare = static_cast<unsigned>(c);
    }
    if (map) XFree(map);
    if (spare == 0) {
        ADD_FAILURE() << "no spare keycode left for keysym 0x" << std::hex << keysym;
        return 0;
    }
    std::vector<KeySym> syms(static_cast<size_t>(perCode), keysym);
    XChangeKeyboardMapping(x_, static_cast<int>(spare), perCode, syms.data(), 1);
    XSync(x_, False);
    boundKeycodes_.push_back(spare);
    // Every client hears of the change before any key sent after it, so the game reads its new
    // keymap before the key comes: nothing to wait for.
    return spare;
}

bool GameRun::SendKey(unsigned long keysym, bool down) {
    if (!x_ || keysym == NoSymbol) return false;
    bool shifted;
    const unsigned code = KeycodeFor(keysym, shifted);
    if (code == 0) return false;
    const KeyCode shift = XKeysymToKeycode(x_, XK_Shift_L);
    if (shifted && down) XTestFakeKeyEvent(x_, shift, True, CurrentTime);
    XTestFakeKeyEvent(x_, code, down ? True : False, CurrentTime);
    if (shifted && !down) XTestFakeKeyEvent(x_, shift, False, CurrentTime);
    return true;
}

void GameRun::Key(unsigned long keysym, bool down) {
    if (!SendKey(keysym, down)) return;
    XSync(x_, False);
    Pause(down ? 5 : kKeyGapMs);
}

void GameRun::KeysymDown(unsigned long keysym) { Key(keysym, true); }
void GameRun::KeysymUp(unsigned long keysym) { Key(keysym, false); }
void GameRun::TapKeysym(unsigned long keysym) {
    Key(keysym, true);
    Key(keysym, false);
}
void GameRun::QuickTap(const std::string& key) {
    const unsigned long keysym = KeysymNamed(key);
    if (!SendKey(keysym, true)) return;
    SendKey(keysym, false);
    XSync(x_, False);
    Pause(kKeyGapMs);
}
void GameRun::KeyDown(const std::string& key) { Key(KeysymNamed(key), true); }
void GameRun::KeyUp(const std::string& key) { Key(KeysymNamed(key), false); }

void GameRun::Tap(const std::string& keys) {
    // "Ctrl+q": every part but the last is held. A lone "+" is the plus key itself.
    std::vector<unsigned long> held;
    size_t from = 0;
    for (size_t plus = keys.find('+', 1); plus != std::string::npos; plus = keys.find('+', from + 1)) {
        held.push_back(KeysymNamed(keys.substr(from, plus - from)));
        from = plus + 1;
    }
    for (unsigned long k : held) Key(k, true);
    TapKeysym(KeysymNamed(keys.substr(from)));
    for (auto k = held.rbegin(); k != held.rend(); ++k) Key(*k, false);
}

void GameRun::Type(const std::string& text) {
    for (unsigned long cp : CodePoints(text)) TapKeysym(KeysymOfCharacter(cp));
}

void GameRun::TypeAtOnce(const std::string& text) {
    if (!x_) return;
    for (unsigned long cp : CodePoints(text)) {
        if (SendKey(KeysymOfCharacter(cp), true)) SendKey(KeysymOfCharacter(cp), false);
    }
    XSync(x_, False);
    Pause(kKeyGapMs);
}

void GameRun::MoveTo(int x, int y) {
    if (!x_) return;
    XTestFakeMotionEvent(x_, DefaultScreen(x_), x, y, CurrentTime);
    XSync(x_, False);
    Pause(5);
}

void GameRun::MoveBy(int dx, int dy) {
    if (!x_) return;
    XTestFakeRelativeMotionEvent(x_, dx, dy, CurrentTime);
    XSync(x_, False);
    Pause(5);
}

void GameRun::Flick(int dx, int dy, int steps, bool andBack) {
    if (!x_ || steps <= 0) return;
    // A hand's steps are never quite even, and SDL drops a raw motion that repeats the one before it
    // within a millisecond: every other step goes a pixel further, the next one a pixel less.
    for (int leg = andBack ? -1 : 1; leg <= 1; leg += 2) {
        const int sign = andBack ? -leg : 1;
        int x = 0, y = 0;
        for (int i = 0; i < steps; ++i) {
            const int uneven = i % 2 == 0 && i + 1 < steps ? 1 : 0;
            const int toX = (i + 1) * dx / steps + (dx != 0 ? uneven : 0);
            const int toY = (i + 1) * dy / steps + (dy != 0 ? uneven : 0);
            XTestFakeRelativeMotionEvent(x_, sign * (toX - x), sign * (toY - y), CurrentTime);
            x = toX, y = toY;
        }
    }
    XSync(x_, False);
    Pause(5);
}

void GameRun::FlickInOneFrame(int dx, int dy, int steps, bool andBack) {
    const bool stopping = Running() && kill(game_, SIGSTOP) == 0;
    // Stopped once its state says so: the signal may take a moment to reach it.
    for (const Clock::time_point until = Clock::now() + Millis(5000); stopping && Clock::now() < until;) {
        const std::optional<ProcessState> process = StateOf(game_);
        if (!process || process->state == 'T') break;
        std::this_thread::sleep_for(Millis(1));
    }
    Flick(dx, dy, steps, andBack);
    if (stopping) kill(game_, SIGCONT);
}

std::pair<int, int> GameRun::PointerPosition() {
    if (!x_) return {-1, -1};
    ::Window root = 0, child = 0;
    int x = -1, y = -1, winX = 0, winY = 0;
    unsigned mask = 0;
    XQueryPointer(x_, DefaultRootWindow(x_), &root, &child, &x, &y, &winX, &winY, &mask);
    return {x, y};
}

void GameRun::ButtonDown(Button button) {
    if (!x_) return;
    XTestFakeButtonEvent(x_, static_cast<unsigned>(button), True, CurrentTime);
    XSync(x_, False);
    Pause(5);
}

void GameRun::ButtonUp(Button button) {
    if (!x_) return;
    XTestFakeButtonEvent(x_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(x_, False);
    Pause(kKeyGapMs);
}

void GameRun::QuickClick(Button button) {
    if (!x_) return;
    XTestFakeButtonEvent(x_, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(x_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(x_, False);
    Pause(kKeyGapMs);
}

void GameRun::Click(Button button) {
    ButtonDown(button);
    ButtonUp(button);
}

void GameRun::ClickAt(int x, int y, Button button) {
    MoveTo(x, y);
    Click(button);
}

// ---------------------------------------------------------------------------
// A screen-sized image in a segment of memory the server writes into: no copy through the socket.
struct ScreenGrab {
    Display* x = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};

    // Null where the server shares no memory with the harness (another host, another user's
    // namespace): the screen is then read through the socket.
    static std::shared_ptr<ScreenGrab> Make(Display* x, int width, int height) {
        if (!XShmQueryExtension(x)) return nullptr;
        auto grab = std::make_shared<ScreenGrab>();
        grab->x = x;
        const int screen = DefaultScreen(x);
        grab->image =
            XShmCreateImage(x, DefaultVisual(x, screen), static_cast<unsigned>(DefaultDepth(x, screen)), ZPixmap,
                            nullptr, &grab->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!grab->image) return nullptr;
        grab->segment.shmid =
            shmget(IPC_PRIVATE, static_cast<size_t>(grab->image->bytes_per_line) * height, IPC_CREAT | 0600);
        if (grab->segment.shmid < 0) return nullptr;
        void* at = shmat(grab->segment.shmid, nullptr, 0);
        // Removed once both sides let go; marked now, so that a harness killed leaves none behind.
        if (at == reinterpret_cast<void*>(-1)) {
            shmctl(grab->segment.shmid, IPC_RMID, nullptr);
            return nullptr;
        }
        grab->segment.shmaddr = grab->image->data = static_cast<char*>(at);
        grab->segment.readOnly = False;
        const bool attached = XShmAttach(x, &grab->segment);
        XSync(x, False);
        shmctl(grab->segment.shmid, IPC_RMID, nullptr);
        // A server that cannot reach the segment says so to the first read alone.
        if (!attached || !XShmGetImage(x, DefaultRootWindow(x), grab->image, 0, 0, AllPlanes)) return nullptr;
        return grab;
    }

    ~ScreenGrab() {
        if (!image) return;
        if (segment.shmaddr) {
            XShmDetach(x, &segment);
            XSync(x, False);
            shmdt(segment.shmaddr);
        }
        image->data = nullptr;
        XDestroyImage(image);
    }
};

Screenshot GameRun::Capture() { return ReadScreen(false); }

Screenshot GameRun::CaptureHeld() { return ReadScreen(true); }

Screenshot GameRun::ReadScreen(bool holdingTheGame) {
    if (!x_) return {};
    // Stopped, the game draws no frame until the screen is read and turned into the screenshot.
    struct Hold {
        pid_t pid;
        ~Hold() {
            if (pid > 0) kill(pid, SIGCONT);
        }
    } hold{holdingTheGame && Running() && kill(game_, SIGSTOP) == 0 ? game_ : -1};
    XSync(x_, False);
    if (!grabTried_) {
        grabTried_ = true;
        grab_ = ScreenGrab::Make(x_, screenWidth_, screenHeight_);
    }
    const bool shared = grab_ && XShmGetImage(x_, DefaultRootWindow(x_), grab_->image, 0, 0, AllPlanes);
    XImage* image = shared ? grab_->image
                           : XGetImage(x_, DefaultRootWindow(x_), 0, 0, static_cast<unsigned>(screenWidth_),
                                       static_cast<unsigned>(screenHeight_), AllPlanes, ZPixmap);
    if (!image) return {};
    // The server's pixel layout is described by its masks; BGRX in memory on the usual
    // little-endian 24-bit visual, but nothing here assumes so.
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
    std::vector<uint8_t> rgb(static_cast<size_t>(screenWidth_) * screenHeight_ * 3);
    uint8_t* out = rgb.data();
    // The screen is read every few hundredths of a second while a test waits for it: 32-bit
    // pixels in the harness's own byte order are read straight from the rows, not one call each.
    const bool direct =
        image->bits_per_pixel == 32 && (std::endian::native == std::endian::little) == (image->byte_order == LSBFirst);
    for (int y = 0; y < screenHeight_; ++y) {
        const char* row = image->data + static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        for (int x = 0; x < screenWidth_; ++x) {
            unsigned long p;
            if (direct) {
                uint32_t word;
                std::memcpy(&word, row + 4 * static_cast<size_t>(x), sizeof word);
                p = word;
            } else {
                p = XGetPixel(image, x, y);
            }
            *out++ = static_cast<uint8_t>((p & image->red_mask) >> rs);
            *out++ = static_cast<uint8_t>((p & image->green_mask) >> gs);
            *out++ = static_cast<uint8_t>((p & image->blue_mask) >> bs);
        }
    }
    if (!shared) XDestroyImage(image);
    return Screenshot(screenWidth_, screenHeight_, std::move(rgb));
}

std::string GameRun::ArtifactsFolder() {
    if (artifacts_.empty()) {
        // Emptied once per test, so that what is there was made by this run.
        static std::set<std::string> emptied;
        std::string name = TestFolderName();
        // Copies of one test run side by side each keep theirs where BX2_E2E_ARTIFACTS names.
        const char* const elsewhere = std::getenv("BX2_E2E_ARTIFACTS");
        artifacts_ =
            (elsewhere && *elsewhere ? std::string(elsewhere) : std::string(BX2_E2E_ARTIFACTS_DIR)) + "/" + name + "/";
        std::error_code ignored;
        if (emptied.insert(name).second) fs::remove_all(artifacts_, ignored);
        fs::create_directories(artifacts_, ignored);
    }
    return artifacts_;
}

std::string GameRun::SaveScreenshot(const std::string& name) { return SaveScreenshot(Capture(), name); }

std::string GameRun::SaveScreenshot(const Screenshot& shot, const std::string& name) {
    std::string path = ArtifactsFolder() + name + ".png";
    if (!shot.SavePng(path)) {
        ADD_FAILURE() << "could not save the screenshot " << path;
        return "";
    }
    std::cout << "[ e2e ] screenshot: " << path << std::endl;
    return path;
}

void GameRun::KeepEvidence() {
    std::string folder = ArtifactsFolder();
    if (x_) SaveScreenshot("at-failure");
    std::error_code ignored;
    for (const char* name : {"stdout.txt", "stderr.txt"}) {
        fs::copy_file(scratch_ + "/" + name, folder + "game-" + name, fs::copy_options::overwrite_existing, ignored);
    }
    std::cout << "[ e2e ] the game's output and last screen are kept in " << folder << std::endl;
}

// ---------------------------------------------------------------------------
bool GameRun::Running() {
    if (game_ <= 0 || exited_) return false;
    int st;
    if (waitpid(game_, &st, WNOHANG) == game_) {
        exited_ = true;
        status_ = st;
    }
    return !exited_;
}

void GameRun::Signal(int signal) {
    if (Running()) kill(game_, signal);
}

::testing::AssertionResult GameRun::SignalAndWaitForTheEnd(int signal, Millis atMost) {
    const auto sent = std::chrono::steady_clock::now();
    Signal(signal);
    ::testing::AssertionResult ended = WaitUntil(
        "the game to end", [&] { return !Running(); }, atMost);
    const auto took = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - sent);
    std::printf("[ e2e ] the run ended %lld ms after the signal\n", static_cast<long long>(took.count()));
    return ended;
}

namespace {
// The processor time a process's threads have used, in clock ticks, and its state letter, from
// /proc; false once it is gone. An ended process keeps both until it is waited for.
bool ProcessTimes(pid_t pid, char& state, long& ticks) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return false;
    // After the name: the state, then ten fields before utime and stime.
    std::istringstream fields(stat.substr(name + 1));
    std::string skip;
    long utime = 0, stime = 0;
    fields >> state;
    for (int i = 0; i < 10; ++i) fields >> skip;
    fields >> utime >> stime;
    ticks = utime + stime;
    return static_cast<bool>(fields);
}
}  // namespace

std::optional<Millis> GameRun::ProcessorTimeToEnd(int signal, Millis timeout) {
    char state = 0;
    long before = 0, after = 0;
    if (!Running() || !ProcessTimes(game_, state, before)) return std::nullopt;
    kill(game_, signal);
    const Clock::time_point until = Clock::now() + timeout;
    while (ProcessTimes(game_, state, after) && state != 'Z') {
        if (Clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(Millis(5));
    }
    if (state != 'Z') return std::nullopt;
    return Millis((after - before) * 1000 / sysconf(_SC_CLK_TCK));
}

std::vector<pid_t> GameRun::ProcessesLeft() {
    std::vector<pid_t> left;
    if (game_ <= 0) return left;
    Running();  // a game that has ended is reaped, so it counts no more
    // The HOME is a folder of the run's own: nothing outside the run carries it.
    const std::string home = gameHome_.empty() ? std::string() : "HOME=" + gameHome_ + '\0';
    for (const pid_t pid : EveryProcess()) {
        const std::optional<ProcessState> process = StateOf(pid);
        if (!process || process->state == 'Z') continue;
        const auto carriesHome = [&] {
            return !home.empty() && ('\0' + ReadFile("/proc/" + std::to_string(pid) + "/environ")).find('\0' + home) !=
                                        std::string::npos;
        };
        if (process->group != game_ && !carriesHome()) continue;
        left.insert(pid == game_ ? left.begin() : left.end(), pid);
    }
    return left;
}

int GameRun::ExitCode() const { return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
int GameRun::ExitSignal() const { return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

std::string GameRun::ExitDescription() const {
    if (game_ <= 0) return "was never started";
    if (!exited_) return "is running";
    if (ExitSignal())
        return "was ended by signal " + std::to_string(ExitSignal()) + " (" + strsignal(ExitSignal()) + ")";
    return "exited with status " + std::to_string(ExitCode());
}

std::string GameRun::Stdout() const { return ReadFile(scratch_ + "/stdout.txt"); }
std::string GameRun::Stderr() const { return ReadFile(scratch_ + "/stderr.txt"); }

std::optional<Millis> GameRun::LastSaidAfter(std::chrono::system_clock::time_point since) const {
    struct stat st;
    if (stat((scratch_ + "/stderr.txt").c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        return std::nullopt;
    }
    const auto written =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return std::chrono::duration_cast<Millis>(written - since);
}

std::optional<std::string> GameRun::ReadUserFile(const std::string& relative) const {
    std::string path = userFolder_ + relative;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> GameRun::UserFiles() const {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(userFolder_, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        const std::string relative = fs::relative(it->path(), userFolder_).string();
        files[relative] = ReadUserFile(relative).value_or("");
    }
    return files;
}

int GameRun::UserFileMode(const std::string& relative) const {
    struct stat st;
    if (stat((userFolder_ + relative).c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

void GameRun::StopGame() {
    if (game_ <= 0) return;
    if (!exited_) {
        EndGroup(game_, false, &status_);
        exited_ = true;
    }
    // What left the group: a test that finds it has said so.
    for (const pid_t pid : ProcessesLeft()) kill(pid, SIGKILL);
}

void GameRun::StopServer() {
    if (x_ && recordContext_) {
        XRecordDisableContext(x_, recordContext_);
        XRecordFreeContext(x_, recordContext_);
        XSync(x_, False);
    }
    if (record_) {
        XCloseDisplay(record_);
        record_ = nullptr;
    }
    grab_.reset();
    grabTried_ = false;
    if (x_) {
        XCloseDisplay(x_);
        x_ = nullptr;
    }
    // Politely, so the server removes its lock file and socket.
    EndGroup(server_, true, nullptr);
    server_ = -1;
}

std::string ProcessesDescribed(const std::vector<pid_t>& pids) {
    std::string said;
    for (const pid_t pid : pids) {
        std::string command = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        said += "\n  " + std::to_string(pid) + ": " + (command.empty() ? "(gone)" : command);
    }
    return said;
}

std::string Md5Upper(const std::string& text) {
    char name[] = "/tmp/bx2-md5-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return "";
    const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    std::string digest;
    if (written == static_cast<ssize_t>(text.size())) {
        FILE* pipe = popen(("md5sum '" + std::string(name) + "'").c_str(), "r");
        char buffer[64] = {};
        if (pipe && std::fgets(buffer, sizeof buffer, pipe)) digest.assign(buffer, 32);
        if (pipe) pclose(pipe);
    }
    std::remove(name);
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digest;
}

std::string Resources() { return fs::canonical(BX2_E2E_DATA_DIR).string() + "/"; }

std::string GameExecutable() { return BX2_GAME_EXE; }

GameOptions OptionsWithoutRights(GameOptions options) {
    if (geteuid() == 0) {
        options.executable = "/usr/bin/setpriv";
        options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", GameExecutable()};
    }
    return options;
}

rlimit FillTheDisk(GameRun& game, rlim_t bytes) {
    rlimit before = {};
    EXPECT_EQ(prlimit(game.Pid(), RLIMIT_FSIZE, nullptr, &before), 0);
    rlimit full = before;
    full.rlim_cur = bytes;
    EXPECT_EQ(prlimit(game.Pid(), RLIMIT_FSIZE, &full, nullptr), 0);
    return before;
}

void RoomAgain(GameRun& game, const rlimit& before) {
    EXPECT_EQ(prlimit(game.Pid(), RLIMIT_FSIZE, &before, nullptr), 0);
}

void GiveHomeToUserWithoutRights(const GameRun& game) {
    if (geteuid() != 0) return;
    const std::string home = game.UserFolder().substr(0, game.UserFolder().find("/home/") + 5);
    const std::string scratch = home.substr(0, home.size() - 5);
    ASSERT_EQ(chmod(scratch.c_str(), 0711), 0);
    const int trace = open((scratch + "/frames.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(trace, 0);
    EXPECT_EQ(fchown(trace, 65534, 65534), 0);
    close(trace);
    EXPECT_EQ(lchown(home.c_str(), 65534, 65534), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
        EXPECT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
}

void MakeUnreadableToThePlayer(const std::string& path) {
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(path.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    } else {
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
    }
}

std::vector<std::string> UserFolderListing(const GameRun& game, const std::string& relative) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(game.UserFolder() + relative)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

void LinkShippedDataWithoutPacks(const std::string& folder) {
    const std::string data = folder + "data/";
    fs::create_directories(data + "packs");
    for (const char* entry : {"strings.xml", "errorcodes.xml", "default_prefs.xml", "fonts", "images", "sounds"}) {
        fs::create_symlink(Resources() + "data/" + entry, data + entry);
    }
    fs::create_symlink(Resources() + "help", folder + "help");
}

DataFolder::DataFolder(const std::vector<std::string>& fixturePacks) {
    LinkShippedDataWithoutPacks(Path());
    for (const std::string& pack : fixturePacks) AddPack(pack, fs::path(pack).filename().string());
}

void DataFolder::AddPack(const std::string& fixturePack, const std::string& name) {
    fs::copy(FixturePath(fixturePack), Pack(name), fs::copy_options::recursive);
}

std::string ShippedPrefs(const std::map<std::string, std::string>& changes) {
    std::string prefs = ReadFile(Resources() + "data/default_prefs.xml");
    for (const auto& [name, value] : changes) {
        const size_t open = prefs.find("<" + name + ">");
        const size_t close = prefs.find("</" + name + ">");
        if (open == std::string::npos || close == std::string::npos) {
            ADD_FAILURE() << "the shipped preferences have no " << name;
            continue;
        }
        const size_t from = open + name.size() + 2;
        prefs.replace(from, close - from, value);
    }
    return prefs;
}

std::string Element(const std::string& text, const std::string& tag) {
    const size_t from = text.find("<" + tag + ">");
    const size_t to = text.find("</" + tag + ">");
    if (from == std::string::npos || to == std::string::npos) return "<missing>";
    return text.substr(from + tag.size() + 2, to - from - tag.size() - 2);
}

std::string SaveSeal(const std::string& save) {
    const std::string end = "</saveData>";
    const size_t from = save.find("<saveData>");
    const size_t to = save.find(end);
    if (from == std::string::npos || to == std::string::npos) return "<no saveData>";
    return Md5Upper(save.substr(from, to + end.size() - from) +
                    "F00DCAFE2qmz7k4[]8rt5w,jd3xpp; Salt Filler.  Greetings, friend, and many thanks for spotting "
                    "this entry!");
}

std::string SealedSave(const SavedGame& saved) {
    const std::string saveData =
        "<saveData>\n\t<lives>" + std::to_string(saved.lives) + "</lives>\n\t<saveLevel>" + saved.level +
        "</saveLevel>\n\t<gameStat>\n\t\t<score>" + std::to_string(saved.score) + "</score>\n\t\t<level>" +
        std::to_string(saved.number) + "</level>\n\t\t<time>" + std::to_string(saved.time) + "</time>\n\t\t<date>" +
        saved.date + "</date>\n\t\t<cheatEnabled>0</cheatEnabled>\n\t\t<difficulty>" + saved.difficulty +
        "</difficulty>\n\t\t<hash></hash>\n\t\t<pack>" + saved.pack + "</pack>\n\t</gameStat>\n</saveData>\n";
    return saveData + "<saveHash>" + SaveSeal(saveData) + "</saveHash>\n";
}

// ---------------------------------------------------------------------------
WindowManager::~WindowManager() {
    // Politely first, so that it gives the windows back; its whole group, whatever it started.
    Resume();
    EndGroup(pid_, true, nullptr);
}

void WindowManager::Hold() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void WindowManager::Resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

::testing::AssertionResult WindowManager::Start() {
    if (auto server = game_.StartServer(); !server) return server;
    const std::string name = kind_ == Kind::IceWM ? "icewm" : "openbox";
    const std::string program = FindInPath(name);
    if (program.empty()) return ::testing::AssertionFailure() << name << " is not installed (scripts/install-deps)";
    if (home_.path().empty()) return ::testing::AssertionFailure() << "no temporary folder for the window manager";
    const std::string home = home_.path();
    std::string error;
    std::vector<std::string> command = {program};
    if (kind_ == Kind::Openbox) command.emplace_back("--sm-disable");
    pid_ =
        Spawn(command,
              {"DISPLAY=" + game_.DisplayName(), "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
               "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share", "PATH=/usr/bin:/bin"},
              {home + "/" + name + ".out", home + "/" + name + ".err", -1, SIGTERM}, error);
    if (pid_ < 0) return ::testing::AssertionFailure() << error;
    Display* d = XOpenDisplay(game_.DisplayName().c_str());
    if (!d) return ::testing::AssertionFailure() << "cannot connect to " << game_.DisplayName();
    // A window is shown once it has taken it in hand; a request made while it starts may be lost,
    // so it is asked again until then.
    const ::Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    bool managing = false;
    for (RunTime waiting; !managing && waiting.Elapsed() < Millis(10000);) {
        XMapWindow(d, probe);
        XSync(d, False);
        std::this_thread::sleep_for(kPoll);
        XWindowAttributes a;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        managing = XGetWindowAttributes(d, probe, &a) && a.map_state == IsViewable &&
                   XQueryTree(d, probe, &root, &parent, &children, &count) && parent != root;
        if (children) XFree(children);
        int status = 0;
        if (!managing && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            XCloseDisplay(d);
            return ::testing::AssertionFailure() << name << " ended at once\n" << ReadFile(home + "/" + name + ".err");
        }
    }
    XDestroyWindow(d, probe);
    XCloseDisplay(d);
    if (!managing) return ::testing::AssertionFailure() << name << " did not take the screen in 10 s";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
OtherWindow::OtherWindow(GameRun& game, Region place, bool focusOnClick, pid_t process)
    : game_(game), focusOnClick_(focusOnClick) {
    display_ = XOpenDisplay(game.DisplayName().c_str());
    if (!display_) {
        ADD_FAILURE() << "cannot connect to " << game.DisplayName();
        return;
    }
    const int screen = DefaultScreen(display_);
    window_ =
        XCreateSimpleWindow(display_, RootWindow(display_, screen), place.x, place.y, static_cast<unsigned>(place.w),
                            static_cast<unsigned>(place.h), 0, BlackPixel(display_, screen), 0x3060A0);
    XSelectInput(display_, window_, ButtonPressMask | KeyPressMask | StructureNotifyMask);
    XStoreName(display_, window_, "Another program");
    // Where the test put it, and given the keyboard like any window that asks for keys.
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = place.x;
    size.y = place.y;
    size.width = place.w;
    size.height = place.h;
    XSetWMNormalHints(display_, window_, &size);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display_, window_, &hints);
    if (process != 0) {
        const long named = process;
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&named), 1);
    }
    XMapRaised(display_, window_);
    XSync(display_, False);
}

OtherWindow::~OtherWindow() {
    if (display_) XCloseDisplay(display_);
}

::testing::AssertionResult OtherWindow::WaitUntilShown() {
    if (!display_) return ::testing::AssertionFailure() << "no connection for the other window";
    return game_.WaitUntil("the other program's window to be shown", [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable;
    });
}

Region OtherWindow::Place() {
    XWindowAttributes a;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!display_ || !XGetWindowAttributes(display_, window_, &a)) return {};
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

void OtherWindow::Read() {
    if (!display_) return;
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == ButtonPress) {
            ++clicks_;
            if (focusOnClick_) XSetInputFocus(display_, window_, RevertToPointerRoot, e.xbutton.time);
        }
        if (e.type == KeyPress) {
            char text[8];
            KeySym sym = NoSymbol;
            const int n = XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
            typed_.append(text, static_cast<size_t>(std::max(n, 0)));
        }
    }
    XSync(display_, False);
}

int OtherWindow::Clicks() {
    Read();
    return clicks_;
}

std::string OtherWindow::Typed() {
    Read();
    return typed_;
}

bool OtherWindow::HasKeyboard() {
    if (!display_ || !window_) return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == window_;
}

bool OtherWindow::GrabKeyboard() {
    if (!display_) return false;
    const bool taken =
        XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (taken) XUngrabKeyboard(display_, CurrentTime);
    XSync(display_, False);
    return taken;
}

void OtherWindow::Close() {
    if (!display_ || !window_) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
}

void OtherWindow::Move(int x, int y) {
    if (!display_ || !window_) return;
    XMoveWindow(display_, window_, x, y);
    XSync(display_, False);
}

// ---------------------------------------------------------------------------
KeysToTheFocus::KeysToTheFocus(GameRun& game) {
    display_ = XOpenDisplay(game.DisplayName().c_str());
    if (!display_) {
        ADD_FAILURE() << "cannot connect to " << game.DisplayName();
        return;
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == None || focus == PointerRoot) return;
    window_ = focus;
    XSelectInput(display_, window_, KeyPressMask);
    XSync(display_, False);
}

KeysToTheFocus::~KeysToTheFocus() {
    if (display_) XCloseDisplay(display_);
}

int KeysToTheFocus::Presses(const std::string& key) {
    if (!display_) return 0;
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type != KeyPress) continue;
        const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
        if (name) ++presses_[name];
    }
    return presses_[key];
}

namespace {
// What a dbus-send call to the bus prints, or nothing when it fails.
std::string AskBus(const std::string& address, const std::string& call) {
    FILE* pipe = popen(("dbus-send --bus='" + address + "' --print-reply --dest=org.freedesktop.DBus " +
                        "/org/freedesktop/DBus org.freedesktop.DBus." + call + " 2>/dev/null")
                           .c_str(),
                       "r");
    if (!pipe) return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    return pclose(pipe) == 0 ? out : "";
}

// weston's X11 backend (10) puts its pointer where the X pointer enters its output's window and moves
// it by the X pointer's motion from there, both read through the output's transformation, which is
// set up by the time weston has drawn its first frame. An entry it takes in before then (the one as
// its window maps under the X pointer, taken in with whatever input comes next) reads as no number:
// its pointer stood in the output's corner, the next motion counted for nothing, and every move after
// it landed off by as much, stopped at the output's edges (a move to the middle left it on the left
// edge, and the game saw no entry). Once weston has drawn, the X pointer leaves its window and enters
// again where it stands (a grab of the pointer, let go), an entry weston reads whole.
::testing::AssertionResult EnterOnceDrawn(GameRun& game) {
    if (auto output = game.WaitForWindow(NestedWeston::kTitle); !output) return output;
    if (auto drawn = game.WaitForDrawnFramesAfter(0, 1); !drawn) return drawn;
    Display* display = XOpenDisplay(game.DisplayName().c_str());
    if (!display) return ::testing::AssertionFailure() << "cannot connect to " << game.DisplayName();
    const bool grabbed = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None,
                                      None, CurrentTime) == GrabSuccess;
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    if (!grabbed) return ::testing::AssertionFailure() << "another client holds the pointer: weston's cannot be placed";
    return ::testing::AssertionSuccess();
}
}  // namespace

NestedWeston::~NestedWeston() {
    Stop();
    // Beside the game's last screen and output, to tell whether weston or the game stalled.
    if (!::testing::Test::HasFailure() || artifacts_.empty()) return;
    std::error_code ignored;
    for (const auto& [name, kept] :
         {std::pair{"weston.out", "weston-stdout.txt"}, std::pair{"weston.err", "weston-stderr.txt"}}) {
        fs::copy_file(runtime_.path() + "/" + name, artifacts_ + kept, fs::copy_options::overwrite_existing, ignored);
    }
    std::cout << "[ e2e ] weston's log is kept in " << artifacts_ << std::endl;
}

void NestedWeston::Stop(int signal) {
    if (pid_ <= 0) return;
    // weston alone: its XWayland, in its process group, is weston's to end.
    kill(pid_, signal);
    int status = 0;
    for (const Clock::time_point until = Clock::now() + Millis(signal == SIGKILL ? 1000 : 2000);
         waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < until;) {
        std::this_thread::sleep_for(kPoll);
    }
    EndGroup(pid_, false, nullptr);
    pid_ = -1;
}

struct StoppedWhileThisLives::Going {
    std::mutex mutex;
    std::condition_variable wake;
    bool over = false;
    std::thread going;
};

StoppedWhileThisLives::StoppedWhileThisLives(pid_t stopped, Millis atMost) : going_(std::make_unique<Going>()) {
    kill(stopped, SIGSTOP);
    going_->going = std::thread([going = going_.get(), stopped, atMost] {
        std::unique_lock lock(going->mutex);
        going->wake.wait_for(lock, atMost, [going] { return going->over; });
        kill(stopped, SIGCONT);
    });
}

StoppedWhileThisLives::~StoppedWhileThisLives() {
    {
        const std::lock_guard lock(going_->mutex);
        going_->over = true;
    }
    going_->wake.notify_one();
    going_->going.join();
}

::testing::AssertionResult NestedWeston::Start(GameRun& game) {
    if (auto server = game.StartServer(); !server) return server;
    const std::string weston = FindInPath("weston");
    if (weston.empty())
        return ::testing::AssertionFailure() << "weston is not installed (scripts/install-deps --tests)";
    const std::string runtime = runtime_.path();
    if (runtime.empty()) return ::testing::AssertionFailure() << "no temporary folder for weston";
    artifacts_ = game.ArtifactsFolder();
    std::string error;
    std::vector<std::string> argv = {weston,
                                     "--backend=x11-backend.so",
                                     "--use-pixman",
                                     shell_ == Shell::Kiosk ? "--shell=kiosk-shell.so" : "--shell=desktop-shell.so",
                                     "--socket=wayland-bx2",
                                     "--width=" + std::to_string(width_),
                                     "--height=" + std::to_string(height_),
                                     "--idle-time=0"};
    if (clients_ == Clients::XWayland) {
        if (FindInPath("Xwayland").empty()) {
            return ::testing::AssertionFailure() << "Xwayland is not installed (scripts/install-deps --tests)";
        }
        argv.push_back("--xwayland");
    }
    pid_ = Spawn(
        argv, {"DISPLAY=" + game.DisplayName(), "XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime, "PATH=/usr/bin:/bin"},
        {runtime + "/weston.out", runtime + "/weston.err", -1, SIGTERM}, error);
    if (pid_ < 0) return ::testing::AssertionFailure() << error;
    // It takes the first display number free on the machine, which other runs' servers share.
    const std::string listening = "xserver listening on display :";
    for (RunTime waiting; waiting.Elapsed() < Millis(10000);) {
        struct stat st;
        const std::string log = ReadFile(runtime + "/weston.err");
        if (const size_t at = log.find(listening); clients_ == Clients::XWayland && at != std::string::npos) {
            // Its number whole: the line ends after it.
            const size_t number = at + listening.size(), end = log.find_first_not_of("0123456789", number);
            if (end != std::string::npos && end > number) xDisplay_ = ":" + log.substr(number, end - number);
        }
        if (stat((runtime + "/wayland-bx2").c_str(), &st) == 0 &&
            (clients_ == Clients::Wayland || !xDisplay_.empty())) {
            return EnterOnceDrawn(game);
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return ::testing::AssertionFailure() << "weston ended at once\n" << ReadFile(runtime + "/weston.err");
        }
        std::this_thread::sleep_for(kPoll);
    }
    return ::testing::AssertionFailure() << "weston made no socket"
                                         << (clients_ == Clients::XWayland ? ", or named no X display," : "")
                                         << " in 10 s\n"
                                         << ReadFile(runtime + "/weston.err");
}

std::vector<std::pair<std::string, std::string>> NestedWeston::GameEnvironment() const {
    if (clients_ == Clients::XWayland) {
        return {{"DISPLAY", xDisplay_}, {"SDL_VIDEODRIVER", "x11"}, {"XDG_RUNTIME_DIR", runtime_.path()}};
    }
    return {{"WAYLAND_DISPLAY", "wayland-bx2"}, {"SDL_VIDEODRIVER", "wayland"}, {"XDG_RUNTIME_DIR", runtime_.path()}};
}

SessionBus::~SessionBus() { EndGroup(pid_, true, nullptr); }

::testing::AssertionResult SessionBus::Start() {
    const std::string daemon = FindInPath("dbus-daemon");
    if (daemon.empty()) return ::testing::AssertionFailure() << "dbus-daemon is not installed (scripts/install-deps)";
    const std::string home = home_.path();
    std::string error;
    pid_ = Spawn({daemon, "--session", "--nofork", "--nopidfile", "--nosyslog", "--address=" + Address()},
                 {"HOME=" + home, "PATH=/usr/bin:/bin"}, {home + "/bus.out", home + "/bus.err", -1, SIGTERM}, error);
    if (pid_ < 0) return ::testing::AssertionFailure() << error;
    for (RunTime waiting; waiting.Elapsed() < Millis(10000);) {
        if (!AskBus(Address(), "GetId").empty()) return ::testing::AssertionSuccess();
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return ::testing::AssertionFailure() << "dbus-daemon ended at once\n" << ReadFile(home + "/bus.err");
        }
        std::this_thread::sleep_for(kPoll);
    }
    return ::testing::AssertionFailure() << "the session bus did not answer in 10 s\n" << ReadFile(home + "/bus.err");
}

std::vector<pid_t> SessionBus::Clients() const {
    std::vector<pid_t> clients;
    // Each connection's unique name (":1.5") in the list, then its process.
    std::istringstream names(AskBus(Address(), "ListNames"));
    for (std::string word; names >> word;) {
        if (!word.starts_with("\":")) continue;
        std::istringstream reply(
            AskBus(Address(), "GetConnectionUnixProcessID string:" + word.substr(1, word.size() - 2)));
        for (std::string item; reply >> item;) {
            if (item == "uint32" && reply >> item) clients.push_back(static_cast<pid_t>(std::stol(item)));
        }
    }
    return clients;
}

}  // namespace e2e
