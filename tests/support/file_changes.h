// A run of the game stopped at each of its changes of files in turn: ended just before the n-th,
// as a kill or a power cut ends it, or with the n-th refused, as a full disk or a folder's rights
// refuse one (SetFileChangeCheck in platform/files.h), for n = 1, 2, ... until the run goes through.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "support/child.h"

enum class ChangeStop { kKill, kFail };

inline const char* NameOf(ChangeStop stop) { return stop == ChangeStop::kKill ? "killed" : "refused"; }

// What one stopped run left: whether its n-th change was reached (else it went through whole),
// what the body reported, and the child's streams.
struct StoppedRun {
    int at = 0;
    ChangeStop stop = ChangeStop::kKill;
    bool reached = false;
    std::string report;
    ChildResult child;
};

// The exit status of a child ended before a change.
inline constexpr int kEndedBeforeAChange = 86;

// For n = 1, 2, ...: prepare() sets the run up in this process, body() runs the step in a forked
// child whose n-th change is stopped and returns what it has to report (a run ended before the
// change reports nothing), and check() then gets that with the child's streams, and looks at what
// the run left. Ends after the first run that never reached its n-th change, checked too. The
// number of changes the step makes when nothing stops it.
template <class Prepare, class Body, class Check>
int StopEveryChange(ChangeStop stop, Prepare prepare, Body body, Check check) {
    const std::string mark = "\n@changes ";
    for (int n = 1; n < 1000; ++n) {
        prepare();
        const ChildResult child = RunInChild([&] {
            int count = 0;
            SetFileChangeCheck([n, stop, &count](const char*, const std::string&) {
                if (++count != n) return true;
                if (stop == ChangeStop::kKill) std::_Exit(kEndedBeforeAChange);
                return false;
            });
            const std::string report = body();
            SetFileChangeCheck(nullptr);
            std::printf("%s%d\n%s", mark.c_str(), count, report.c_str());
            std::fflush(stdout);
            std::_Exit(0);
        });
        StoppedRun run{n, stop, child.exitStatus == kEndedBeforeAChange, "", child};
        const size_t at = child.out.rfind(mark);
        if (!run.reached) {
            EXPECT_EQ(child.exitStatus, 0) << child.err;
            if (at == std::string::npos) return n;
            const size_t end = child.out.find('\n', at + mark.size());
            run.reached = std::atoi(child.out.substr(at + mark.size()).c_str()) >= n;
            run.report = end == std::string::npos ? "" : child.out.substr(end + 1);
        }
        SCOPED_TRACE(std::string(NameOf(stop)) + " at change " + std::to_string(n) +
                     (run.reached ? "" : " (never reached)"));
        check(run);
        if (!run.reached) return n - 1;
    }
    ADD_FAILURE() << "the run never went through";
    return 0;
}
