// The globals module's start-up: per-user folders, tables and defaults; the game fonts,
// number formatting and array growth.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/globals.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "support/child.h"
#include "support/game_test.h"

namespace {

// stat follows links, so a link to a folder counts as a folder. A path that does not exist makes
// stat fail, and the mode is then not read.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Parents stand before their children. The order matters beyond creation: the expected error
// listing is built by walking this array, so it has to match the order in which start-up prints
// the folders.
const char* const kFolders[] = {"/Vostrand", "/Vostrand/Brondelvix 2!", "/Vostrand/Brondelvix 2!/data",
                                "/Vostrand/Brondelvix 2!/data/players"};

}  // namespace

class InitGlobalsTest : public GameTest {
protected:
    // Runs the start-up again with the per-user folders under `dataHome`; returns what it printed.
    static std::string StartUp(const std::string& dataHome) {
        // The variable has to be set before InitGlobals, which derives the per-user path from it.
        // It stays set in this process after the call returns.
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        // Without the reset a second start-up in the same process would do nothing and print
        // nothing, as ASecondCallDoesNothing shows.
        ResetGlobals();
        testing::internal::CaptureStdout();
        InitGlobals();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(InitGlobalsTest, FirstStartCreatesTheFourFolders) {
    std::string home = ScratchPath();
    std::string out = StartUp(home);
    EXPECT_NE(out.find("Directory creation (0 means all good): 0\n"), std::string::npos) << out;
    for (const char* folder : kFolders) EXPECT_TRUE(IsFolder(home + folder)) << folder;
    EXPECT_EQ(g_userPath, home + "/Vostrand/Brondelvix 2!/");
    EXPECT_EQ(g_DebugLog, "");
    EXPECT_EQ(g_totalErrors, 0);
}

// Folders that already exist must not count as failures: the second run reports 0 just as the
// first did and logs nothing.
TEST_F(InitGlobalsTest, SecondStartFindsThemAndCountsZero) {
    std::string home = ScratchPath();
    StartUp(home);
    std::string out = StartUp(home);
    EXPECT_NE(out.find("Directory creation (0 means all good): 0\n"), std::string::npos) << out;
    EXPECT_EQ(g_DebugLog, "");
}

// What stands where a folder of the game's goes (a named pipe, a device, a link to one) is named
// with its path after the listing of the four, and only that: a folder the game cannot write in is
// no thing in the way, and a link to a folder is a folder. The game's own folder in the way goes to
// the temporary folder instead, unless that can hold nothing either. Each row in a process of its
// own, as the user without rights where the tests run as root.
TEST_F(InitGlobalsTest, WhatStandsWhereAFolderGoesIsNamedWithItsPath) {
    namespace fs = std::filesystem;
    // Root passes over permission bits, so a folder closed by its mode alone would still be
    // writable. This flag picks between closing by ownership, when run as root, and closing by
    // mode.
    const bool root = geteuid() == 0;
    // The child may run as another user, who needs the search right on this folder to reach the
    // homes and temporary folders below it.
    ASSERT_EQ(chmod(ScratchPath().c_str(), 0755), 0);
    const std::string temp = ScratchPath() + "/temp", closed = ScratchPath() + "/closed";
    fs::create_directories(temp);
    // Mode 01777 is the usual one of a shared temporary folder: everyone may create in it, and the
    // sticky bit keeps users from removing each other's entries.
    ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
    fs::create_directories(closed);
    // As root the folder stays root's own, so 0755 already shuts out the child's user. Otherwise
    // the tests' user owns it, and 0555 takes that user's write right away.
    ASSERT_EQ(chmod(closed.c_str(), root ? 0755 : 0555), 0);
    const uid_t user = root ? kUserWithoutRights : geteuid();
    // The name ends in the id of the user the child runs as, which is not the id of this process
    // when the tests run as root.
    const std::string fallback = temp + "/brondelvix2-" + std::to_string(user);
    const struct {
        const char* what;
        std::function<void(const std::string& own)> plant;
        // Zero or minus the number of folders that could not be made. Something in place of data
        // also blocks data/players, giving -2; in place of the game's own folder it blocks three,
        // giving -3, as the parent folder can still be made.
        int made;               // what start-up counts
        const char* standing;   // where something stands, below the game's own folder; null: nothing said
        const char* kind = "";  // and what, as the line says it
        bool fallsBack = false;
        bool openTemporary = true;
        bool dataClosed = false;  // data/ not the user's to write in
    } cases[] = {
        {"nothing in the way", [](const std::string&) {}, 0, nullptr},
        {"a link to a folder",
         [](const std::string& own) {
             // The link's target is relative and is resolved from the folder that holds the link,
             // so it leads to the "elsewhere" just made beside it.
             fs::create_directories(own + "/elsewhere");
             fs::create_directory_symlink("elsewhere", own + "/data");
         },
         0, nullptr},
        {"a data folder the game cannot write in",
         [](const std::string& own) { fs::create_directories(own + "/data"); }, -1, nullptr, "", false, true, true},
        {"a named pipe as data",
         [](const std::string& own) {
             // An ASSERT that fails in here leaves the lambda alone, not the test; the row then
             // goes on and fails on the output it compares.
             fs::create_directories(own);
             ASSERT_EQ(mkfifo((own + "/data").c_str(), 0600), 0);
         },
         -2, "/data", "a named pipe"},
        {"a file as data",
         [](const std::string& own) {
             fs::create_directories(own);
             std::ofstream(own + "/data") << "x";
         },
         -2, "/data", "a file"},
        {"a link to a device as the players folder",
         [](const std::string& own) {
             fs::create_directories(own + "/data");
             fs::create_symlink("/dev/null", own + "/data/players");
         },
         -1, "/data/players", "a link to a device"},
        {"a link that leads nowhere as the players folder",
         [](const std::string& own) {
             fs::create_directories(own + "/data");
             // Nothing named "gone" is created, so the link exists while its target does not. The
             // entry still blocks the folder and has to be described as a link to nothing.
             fs::create_symlink("gone", own + "/data/players");
         },
         -1, "/data/players", "a link to nothing"},
        {"the game's own folder a named pipe",
         [](const std::string& own) {
             // Just the parent is made, since the pipe itself has to take the name of the game's
             // own folder.
             fs::create_directories(fs::path(own).parent_path());
             ASSERT_EQ(mkfifo(own.c_str(), 0600), 0);
         },
         0, nullptr, "", true},
        {"the game's own folder a named pipe, and no temporary folder",
         [](const std::string& own) {
             fs::create_directories(fs::path(own).parent_path());
             ASSERT_EQ(mkfifo(own.c_str(), 0600), 0);
         },
         -3, "", "a named pipe", false, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a home of its own, so what an earlier row planted or start-up created
        // cannot affect the next.
        const std::string home = ScratchPath() + "/home" + std::to_string(++row);
        const std::string own = home + "/Vostrand/Brondelvix 2!";
        fs::create_directories(home);
        c.plant(own);
        if (root) {
            // What root planted is handed to the child's user; otherwise ownership would block the
            // folders in every row and hide the obstacle being tested.
            ASSERT_EQ(lchown(home.c_str(), user, user), 0);
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home)) {
                // lchown changes a link itself and not its target. With chown, the row whose link
                // leads to /dev/null would change the owner of the device, and the dangling link
                // would fail.
                ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0);
            }
        }
        // This comes after the hand-over above, which would otherwise give data back to the user
        // and undo the closing.
        if (c.dataClosed) {
            // Another user's, or, where the tests run as the user, without the right.
            if (root) {
                ASSERT_EQ(lchown((own + "/data").c_str(), 0, 0), 0);
            }
            ASSERT_EQ(chmod((own + "/data").c_str(), root ? 0755 : 0555), 0);
        }
        const ChildResult run = RunInChild([&] {
            // Rights are dropped before start-up touches a folder. It happens in the child, so
            // this process keeps what it needs to plant the next row.
            WithoutRights();
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            setenv("TMPDIR", (c.openTemporary ? temp : closed).c_str(), 1);
            ResetGlobals();
            InitGlobals();
            // The path start-up settled on becomes the second line of the child's output, since
            // the child's globals cannot be read from this process.
            std::printf("%s\n", g_userPath.c_str());
            // std::_Exit does not promise to flush the standard streams, so without this the
            // buffered output could be lost.
            std::fflush(stdout);
            std::_Exit(0);
        });
        // With neither place usable the path still names the folder under home, so fallsBack alone
        // decides here, not openTemporary.
        const std::string used = (c.fallsBack ? fallback : home) + "/Vostrand/Brondelvix 2!/";
        EXPECT_EQ(run.out, "Directory creation (0 means all good): " + std::to_string(c.made) + "\n" + used + "\n");
        std::string said;
        // The listing names all four folders whenever the count is not zero, not just those that
        // failed.
        if (c.made != 0) {
            said = "Error creating user directories.  Attempted To Create the following:\n";
            for (const char* folder : kFolders) said += (c.fallsBack ? fallback : home) + folder + "\n";
        }
        // The line about the obstacle follows the listing. For the closed data folder the count is
        // -1 but standing is null, so the listing stands alone: a missing right is not something
        // in the way.
        if (c.standing)
            said += "\"" + own + c.standing + "\" is " + c.kind +
                    ", not a folder: the game's folders cannot be made there.\n";
        // A successful fallback counts 0 because all four folders were made in the temporary
        // folder, so the notice is all that is printed, with no listing.
        if (c.fallsBack) {
            EXPECT_EQ(run.err, "The folder \"" + own + "\" cannot be made (\"" + own +
                                   "\" is a named pipe): preferences, players and saved games go to \"" + used +
                                   "\" instead, a folder of this user's alone in the temporary folder, where they are "
                                   "lost when it is cleared.\n");
        } else if (!c.openTemporary) {
            // The notice that nothing can be kept comes first and the listing and obstacle end the
            // output, hence a search for the one and a match at the end for the other.
            EXPECT_NE(run.err.find("cannot be kept in this run.\n"), std::string::npos) << run.err;
            EXPECT_TRUE(run.err.ends_with(said)) << run.err;
        } else {
            EXPECT_EQ(run.err, said);
        }
    }
}

// Here the data home itself is impossible, not the game's folder within it, so the notice names
// home. The fallback is complete: count 0, no log entry and no counted error.
TEST_F(InitGlobalsTest, AParentThatCannotBeMadeGivesWayToTheTemporaryFolder) {
    std::string tmp = ScratchPath();
    std::ofstream(tmp + "/file") << "x";
    std::string home = tmp + "/file/sub";  // a folder can never be made under a regular file
    // The temporary folder has to exist beforehand, and TMPDIR has to name it before start-up
    // looks for a fallback.
    ASSERT_TRUE(CreateDir(tmp + "/temp"));
    setenv("TMPDIR", (tmp + "/temp").c_str(), 1);
    testing::internal::CaptureStderr();
    std::string out = StartUp(home);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Directory creation (0 means all good): 0\n"), std::string::npos) << out;
    const std::string own = tmp + "/temp/brondelvix2-" + std::to_string(geteuid());
    for (const char* folder : kFolders) EXPECT_TRUE(IsFolder(own + folder)) << folder;
    EXPECT_EQ(g_userPath, own + "/Vostrand/Brondelvix 2!/");
    EXPECT_NE(said.find("The folder \"" + home + "\" cannot be made"), std::string::npos) << said;
    EXPECT_NE(said.find("go to \"" + g_userPath + "\" instead"), std::string::npos) << said;
    EXPECT_EQ(g_DebugLog, "");
    EXPECT_EQ(g_totalErrors, 0);
}

TEST_F(InitGlobalsTest, ASecondCallDoesNothing) {
    std::string home = ScratchPath();
    StartUp(home);
    // A marker value: had the second call run the start-up again, it would have derived the font
    // path anew and overwritten this.
    g_fontPath = "changed";
    testing::internal::CaptureStdout();
    InitGlobals();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_fontPath, "changed");
}

TEST_F(InitGlobalsTest, TablesAndDerivedValues) {
    StartUp(ScratchPath());
    // One entry per whole degree, indexed 0 to 359; an angle has to be brought into that range
    // before it is used as an index.
    ASSERT_EQ(g_Sin.size(), 360u);
    ASSERT_EQ(g_Cos.size(), 360u);
    EXPECT_EQ(g_Sin[0], 0.0f);
    EXPECT_EQ(g_Sin[90], 1.0f);
    EXPECT_EQ(g_Cos[0], 1.0f);
    EXPECT_EQ(g_Cos[180], -1.0f);
    // The cosine of 90 degrees keeps its rounding remainder, as pi/2 has no exact floating-point
    // value: about 6e-17, which a float can still hold. It is not snapped to zero, so code
    // comparing it with 0 would not match.
    EXPECT_NE(g_Cos[90], 0.0f);
    EXPECT_NEAR(g_Cos[90], 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(g_Sin[30], 0.5f);
    // The angle is converted and the sine taken in double, and the result is narrowed to float
    // last. Working in float throughout could give a different last bit and fail this exact
    // comparison.
    EXPECT_EQ(g_Sin[45], static_cast<float>(std::sin(45 * M_PI / 180.0)));
    EXPECT_FLOAT_EQ(g_Sin[270], -1.0f);

    EXPECT_EQ(g_ScreenCenterX, 512.0f);
    EXPECT_EQ(g_ScreenCenterY, 384.0f);
    EXPECT_EQ(g_BrickShieldY, 754.0f);
    ASSERT_EQ(g_DebugStrings.size(), 10u);
    for (const std::string& s : g_DebugStrings) EXPECT_EQ(s, "");
    ASSERT_NE(g_LoadTimers, nullptr);
    EXPECT_TRUE(g_LoadTimers->timers.empty());
    EXPECT_EQ(g_dataPath.back(), '/');
    // The font path is put together by plain joining, which relies on the data path ending in a
    // slash, as checked just above.
    EXPECT_EQ(g_fontPath, g_dataPath + "data/fonts/DejaVuSans.ttf");
}

TEST_F(InitGlobalsTest, TheCentreDoesNotFollowALaterVirtualWidth) {
    StartUp(ScratchPath());
    // The centre is worked out once at start-up and stored. Half of 1280 would be 640, yet the
    // value stays at 512.
    g_virtualWidth = 1280;
    EXPECT_EQ(g_ScreenCenterX, 512.0f);
}

// No StartUp is called in this test: these values are expected from the fixture's state alone.
TEST_F(InitGlobalsTest, DeclaredDefaults) {
    EXPECT_EQ(g_maxFrameDelay, 45);
    EXPECT_EQ(g_MouseMovementZone, 50);
    EXPECT_EQ(g_maxBalls, 16);
    EXPECT_EQ(g_maxParticles, 256);
    EXPECT_EQ(g_gravitationalConstant, 0.2f);
    EXPECT_EQ(g_gamefieldWidth, 720);
    EXPECT_EQ(g_gamefieldHeight, 760);
    EXPECT_EQ(g_isFastComputer, 1);
}

// ---------------------------------------------------------------------------
// ResetGlobals, checked against the list itself, so a global added to the list is covered.

namespace {

// Some value other than the one the global holds.
void Change(int& v) { v += 7; }
// There is one overload for each kind of global in the list. They take non-const references, so a
// global of a type not covered here fails to compile instead of being changed through a converted
// copy.
void Change(int64_t& v) { v += 7; }
void Change(float& v) { v += 1.5f; }
// Appending gives a different value whatever the string held, the empty one included; the vector
// overload below relies on the same.
void Change(std::string& v) { v += "x"; }
template <class T>
void Change(std::vector<T>& v) {
    v.push_back(T());
}
template <class T>
void Change(std::shared_ptr<T>& v) {
    // A fresh object makes the pointer non-null and different from the one held, which needs T to
    // have a default constructor.
    v = std::make_shared<T>();
}

}  // namespace

using ResetGlobalsTest = GameTest;

TEST_F(ResetGlobalsTest, PutsEveryGlobalOfTheListBackToItsStartValue) {
    testing::internal::CaptureStdout();
    // Start-up runs first so that tables, paths and timers hold derived values, and the reset has
    // to clear those as well as the changes made below.
    InitGlobals();
    testing::internal::GetCapturedStdout();
// Expanded once per entry of the list, in a block of its own so that startValue can be declared
// each time. The check guards against a change that lands on the start value: a start of 10 that
// start-up lowered to 3 would be back at 10 after adding 7, and the test would prove nothing.
#define BX2_CHANGE_GLOBAL(type, name, start)                 \
    {                                                        \
        Change(name);                                        \
        const type startValue = start;                       \
        EXPECT_FALSE(name == startValue) << #name " stayed"; \
    }
    BX2_GLOBALS(BX2_CHANGE_GLOBAL)
#undef BX2_CHANGE_GLOBAL

    ResetGlobals();
#define BX2_EXPECT_START_VALUE(type, name, start) \
    {                                             \
        const type startValue = start;            \
        EXPECT_TRUE(name == startValue) << #name; \
    }
    // The same list drives both passes, so each global that was changed is also compared, and a
    // failure prints the global's name.
    BX2_GLOBALS(BX2_EXPECT_START_VALUE)
#undef BX2_EXPECT_START_VALUE

    // The start-up runs again after a reset.
    testing::internal::CaptureStdout();
    // The reset must also clear what makes a repeated InitGlobals do nothing; otherwise no output
    // would appear here and the sine table would stay empty.
    InitGlobals();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Directory creation"), std::string::npos);
    EXPECT_EQ(g_Sin.size(), 360u);
    EXPECT_NE(g_LoadTimers, nullptr);
}

// ---------------------------------------------------------------------------
struct NumberCase {
    int64_t value;
    const char* text;
};

// GoogleTest finds this function by the parameter's type and uses it to print a case; without it
// the struct would be shown as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.value; }

class FormatNumberTest : public testing::TestWithParam<NumberCase> {};

// Digits are grouped from the right, so 12345 becomes 12,345. The minus sign is not counted as a
// digit: -123456 gives -123,456, with no comma straight after the sign.
TEST_P(FormatNumberTest, GroupsDigitsInThrees) { EXPECT_EQ(FormatNumber(GetParam().value), GetParam().text); }

// The cases sit on both sides of each new comma, as 999 and 1000 do. INT64_MIN has no positive
// counterpart in int64_t, so a formatter that simply negates its input would overflow on it.
INSTANTIATE_TEST_SUITE_P(Cases, FormatNumberTest,
                         testing::Values(NumberCase{0, "0"}, NumberCase{7, "7"}, NumberCase{999, "999"},
                                         NumberCase{1000, "1,000"}, NumberCase{12345, "12,345"},
                                         NumberCase{123456, "123,456"}, NumberCase{1234567, "1,234,567"},
                                         NumberCase{999999999, "999,999,999"}, NumberCase{-5, "-5"},
                                         NumberCase{-999, "-999"}, NumberCase{-1000, "-1,000"},
                                         NumberCase{-123456, "-123,456"}, NumberCase{-123456789, "-123,456,789"},
                                         NumberCase{INT64_MAX, "9,223,372,036,854,775,807"},
                                         NumberCase{INT64_MIN, "-9,223,372,036,854,775,808"}));

TEST(AppendNew, GrowsByOneZeroElement) {
    EXPECT_EQ(AppendNewInt({}), std::vector<int>{0});
    EXPECT_EQ(AppendNewInt({3, 4}), (std::vector<int>{3, 4, 0}));
    EXPECT_EQ(AppendNewFloat({}), std::vector<float>{0.0f});
    EXPECT_EQ(AppendNewFloat({1.5f}), (std::vector<float>{1.5f, 0.0f}));
    EXPECT_EQ(AppendNewString({}), std::vector<std::string>{""});
    std::vector<std::string> names{"a", "b"};
    EXPECT_EQ(AppendNewString(names), (std::vector<std::string>{"a", "b", ""}));
    // The caller's vector keeps its two elements: the longer array is the return value, and a
    // caller who ignores it has grown nothing.
    EXPECT_EQ(names.size(), 2u);
}

// ---------------------------------------------------------------------------
class GameFontTest : public GameTest {
protected:
    // The ASSERTs stop before a null font is dereferenced. They return from this helper alone,
    // which has to be void for that, so the calling test carries on after a failure.
    static void ExpectSizes() {
        ASSERT_NE(g_LargeFont, nullptr);
        ASSERT_NE(g_MenuFont, nullptr);
        ASSERT_NE(g_MidFont, nullptr);
        ASSERT_NE(g_SmallFont, nullptr);
        EXPECT_EQ(g_LargeFont->size, 36);
        EXPECT_EQ(g_MenuFont->size, 30);
        EXPECT_EQ(g_MidFont->size, 24);
        EXPECT_EQ(g_SmallFont->size, 12);
        EXPECT_EQ(g_LargeFont->style, 4);
        EXPECT_EQ(g_SmallFont->style, 4);
    }
};

TEST_F(GameFontTest, LoadsThePathItself) {
    g_fontPath = DataFolder() + "data/fonts/DejaVuSans.ttf";
    EXPECT_EQ(LoadGameFont(), 0);
    ExpectSizes();
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(GameFontTest, TriesTheTtfExtensionSecond) {
    // No file has this bare name; the load succeeds by adding ".ttf", and the failed first attempt
    // must leave no entry in the log.
    g_fontPath = DataFolder() + "data/fonts/DejaVuSans";
    EXPECT_EQ(LoadGameFont(), 0);
    ExpectSizes();
    EXPECT_EQ(g_DebugLog, "");
}

// The text falls back on the built-in font, and the font is said missing: the shipped one as a
// pack's damaged file is, one the preferences name on stderr alone, as any logged line would keep
// every game from starting.
TEST_F(GameFontTest, NoFileLeavesEverySlotEmptyAndIsSaidMissing) {
    for (const bool shipped : {true, false}) {
        SCOPED_TRACE(shipped ? "the shipped font" : "a font the preferences name");
        // The reset clears the log and the fonts between the two rows; the second row expects an
        // empty log, which the first one's entry would spoil.
        ResetGameState();
        // The data path is pointed at a scratch folder without fonts before ShippedFontPath is
        // asked, so that the shipped font's own path names a missing file.
        if (shipped) g_dataPath = ScratchPath() + "/";
        g_fontPath = shipped ? ShippedFontPath() : DataFolder() + "data/fonts/NoSuchFont";
        const std::string said = "(" + g_fontPath + ": missing)";
        // One slot is filled beforehand, so the null check after the load shows that a failed load
        // clears old fonts and does not just leave empty slots empty.
        g_LargeFont = LoadImageFont(DataFolder() + "data/fonts/DejaVuSans.ttf", 10, 0);
        testing::internal::CaptureStderr();
        // The return is 0 even when no font was found, so a caller cannot tell failure from it;
        // the empty slots and the message show it.
        EXPECT_EQ(LoadGameFont(), 0);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_LargeFont, nullptr);
        EXPECT_EQ(g_MenuFont, nullptr);
        EXPECT_EQ(g_MidFont, nullptr);
        EXPECT_EQ(g_SmallFont, nullptr);
        // The two checks mirror each other: the message is in the log and not on stderr for the
        // shipped font, and the other way round for one the preferences name.
        EXPECT_EQ(g_DebugLog.find(said) != std::string::npos, shipped) << g_DebugLog;
        EXPECT_EQ(stderrText.find(said) != std::string::npos, !shipped) << stderrText;
        if (!shipped) EXPECT_EQ(g_DebugLog, "");
        // Text drawn with an empty slot uses the built-in font.
        SetImageFont(g_SmallFont);
        EXPECT_GT(TextWidth("Score"), 0);
    }
}

TEST_F(GameFontTest, ASecondLoadReplacesAllFour) {
    g_fontPath = DataFolder() + "data/fonts/DejaVuSans";
    LoadGameFont();
    // The old pointers are copied first because the second load overwrites the slots; different
    // pointers afterwards show that the fonts were loaded anew and not kept.
    TImageFontPtr large = g_LargeFont, small = g_SmallFont;
    LoadGameFont();
    EXPECT_NE(g_LargeFont, large);
    EXPECT_NE(g_SmallFont, small);
    ExpectSizes();
}
