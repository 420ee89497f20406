// The main of every test binary: sanitizer defaults, a throwaway home folder so no test
// can touch the real one, the fixtures folder, an unexpected End() that fails, and the choice
// of one test file's tests where a folder's files share a binary.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "platform/files.h"
#include "platform/runtime.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Leaks inside system libraries (X11, Mesa, SDL's drivers, fontconfig, dbus) are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\nleak:libgallium\n"
           "leak:swrast_dri\nleak:libLLVM\nleak:libdbus\nleak:libfontconfig\nleak:libSDL2\n";
}

namespace {

constexpr const char kSourceFlag[] = "--source=";

// A folder's test files are linked into one binary, which CTest runs once per file: each run
// keeps the tests of the file named (its path under tests/), so that every file still runs in a
// process of its own. Answers false where the file holds no test, which names a mistake.
bool KeepOnlyTheTestsOf(const std::string& source) {
    const std::string tail = "/" + source;
    std::string filter;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& test = *suite.GetTestInfo(j);
            const std::string file = test.file();
            if (file.size() < tail.size() || file.compare(file.size() - tail.size(), tail.size(), tail) != 0) continue;
            if (!filter.empty()) filter += ':';
            filter += std::string(suite.name()) + "." + test.name();
        }
    }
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
