// The files layer's tests' fixtures: a fresh folder for each test, and the environment put back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/scratch_folder.h"

// A fresh folder for one test, removed afterwards without using the code under test.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        root_ = scratch_.path() + "/";
    }
    // Paths here are plain ASCII unless a test says otherwise, so Latin-1 and UTF-8 agree.
    std::string Path(const std::string& name) const { return root_ + name; }
    void Put(const std::string& name, const std::string& text) const {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr) << name;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string Get(const std::string& name) const {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(Path(name), text)) << name;
        return text;
    }
    int ModeOf(const std::string& name) const {
        struct stat st;
        return stat(Path(name).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    ScratchFolder scratch_;
    std::string root_;
};

// Sets environment variables for one test and puts them back afterwards.
class Env {
public:
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Env() {
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The system's calls as the game makes them, seen from the platform tests' binary, which is linked
// with --wrap for fsync, rename and lgetxattr (tests/CMakeLists.txt): the stand-ins
// (test_whole_files.cpp) pass each call on, after what a test asks of them here.
// Called with rename's two paths before each rename; nullptr for none.
void WatchRenames(std::function<void(const char* from, const char* to)> watch);
// Whether the file the path names was synced (fsync) since ForgetSyncs.
bool SyncedSinceForgotten(const char* path);
void ForgetSyncs();
// Reading the access list of the file at that path fails with EIO, as on a disk with an I/O error;
// "" for none.
void AccessListUnreadableAt(const std::string& path);
