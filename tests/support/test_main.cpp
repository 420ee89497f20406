// The main of every test binary: sanitizer defaults, a throwaway home folder so no test
// can touch the real one, the fixtures folder, an unexpected End() that fails, the choice
// of one test file's tests where a folder's files share a binary, and a binary that counts
// allocations held to one file's tests.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/runtime.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Leaks inside system libraries (X11, Mesa, SDL's drivers, fontconfig, dbus) are not ours; nor is the
// one libvorbisenc's set-up for six channels leaves, which the crafted 5.1 files' encoding meets.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\nleak:libgallium\n"
           "leak:swrast_dri\nleak:libLLVM\nleak:libdbus\nleak:libfontconfig\nleak:libSDL2\n"
           "leak:vorbis_encode_setup_init\n";
}

// Defined by tests/support/allocation_count.h: this binary's operator new is the counter's.
[[gnu::weak]] extern const bool g_countsAllocations;

namespace {

constexpr const char kSourceFlag[] = "--source=";

void ForEachTest(const std::function<void(const testing::TestInfo&)>& visit) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) visit(*suite.GetTestInfo(j));
    }
}

// A binary whose operator new counts allocations holds one file's tests: the others would lose the
// sanitizer's own new and delete. CMake chose the binaries from the includes it read when it
// configured; a file that came to include the counter since is found here. Answers the files
// whose tests share such a binary, or nothing.
std::set<std::string> FilesSharingTheCounter() {
    if (&g_countsAllocations == nullptr) return {};
    std::set<std::string> files;
    ForEachTest([&](const testing::TestInfo& test) { files.insert(test.file()); });
    if (files.size() < 2) return {};
    return files;
}

// A folder's test files are linked into one binary, which CTest runs once per file: each run
// keeps the tests of the file named (its path under tests/), so that every file still runs in a
// process of its own. Answers false where the file holds no test, which names a mistake.
// scripts/check-test-entries chooses as this does, to find the tests that no run keeps.
bool KeepOnlyTheTestsOf(const std::string& source) {
    const std::string tail = "/" + source;
    std::string filter;
    ForEachTest([&](const testing::TestInfo& test) {
        const std::string file = test.file();
        if (file.size() < tail.size() || file.compare(file.size() - tail.size(), tail.size(), tail) != 0) return;
        if (!filter.empty()) filter += ':';
        filter += std::string(test.test_suite_name()) + "." + test.name();
    });
    if (filter.empty()) return false;
    GTEST_FLAG_SET(filter, filter);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("BX2_HEADLESS", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("BX2_FIXTURES", BX2_FIXTURES_DIR, 0);

    char home[] = "/tmp/bx2-test-home-XXXXXX";
    if (!mkdtemp(home)) return 2;
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);

    // The game's End() exits with 0; in a test that would pass a test that never finished.
    SetEndStatus(86);

    testing::InitGoogleTest(&argc, argv);
    const std::set<std::string> sharing = FilesSharingTheCounter();
    if (!sharing.empty()) {
        std::cerr << "this binary counts allocations (allocation_count.h), so it must hold one file's tests, "
                     "not those of";
        for (const std::string& file : sharing) std::cerr << ' ' << file;
        std::cerr << " (configure again: CMake gives a file that includes it a binary of its own)\n";
        DeleteDir(home);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kSourceFlag, sizeof kSourceFlag - 1) != 0) continue;
        const std::string source = argv[i] + sizeof kSourceFlag - 1;
        if (GTEST_FLAG_GET(filter) != "*") {
            std::cerr << "give either " << kSourceFlag << " or --gtest_filter, not both\n";
            DeleteDir(home);
            return 2;
        }
        if (!KeepOnlyTheTestsOf(source)) {
            std::cerr << "no test of " << source << " is in this binary\n";
            DeleteDir(home);
            return 2;
        }
    }
    int result = RUN_ALL_TESTS();
    DeleteDir(home);
    return result;
}
