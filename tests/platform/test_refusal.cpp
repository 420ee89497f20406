// A refusal always says why: nothing makes one of no words.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "platform/refusal.h"

namespace {

static_assert(!std::is_default_constructible_v<Refusal>);
static_assert(!std::is_constructible_v<Refusal, std::string>, "text built at run time may be empty");
// A pointer carries no length, so emptiness could not be ruled out at compile time.
static_assert(!std::is_constructible_v<Refusal, const char*>);
static_assert(!std::is_constructible_v<Refusal, const char (&)[1]>, "the empty literal");
// Nine counts the terminator: eight characters of text, where the refused array of one has room
// for the terminator alone.
static_assert(std::is_constructible_v<Refusal, const char (&)[9]>);

TEST(Refusal, SaysItsWordsAndWhatWasMeasured) {
    EXPECT_EQ(Refusal("no frames").Said(), "no frames");
    // After puts its words in front, though it is called last.
    EXPECT_EQ(Refusal::Beyond("more", 8, "channels a sound").After("9 channels").Said(),
              "9 channels, more than the 8 channels a sound may hold");
    EXPECT_EQ(Refusal("damaged").With("libvorbis: no audio").Said(), "damaged (libvorbis: no audio)");
    // Run-time text comes in here, so emptiness shows in the result, which must be tested before
    // use.
    EXPECT_FALSE(Refusal::FromSaid(""));
    EXPECT_EQ(Refusal::FromSaid("cut short"), Refusal("cut short"));
}

}  // namespace
