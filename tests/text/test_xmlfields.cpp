// Two fields bound to one tag: read into both, written once from the first binding, and the
// compile-time check a type makes of which one that is, following the order of its list.
#include <gtest/gtest.h>

#include <string>

#include "support/game_test.h"
#include "text/xmlfields.h"

namespace {

// A configured time and its countdown under one tag, as a level's goal has them.
struct Timer {
    int time = 0;
    int left = 0;
    std::string name;
};
constexpr XmlFields kTimeFirst{XmlField{"time", &Timer::time}, XmlField{"name", &Timer::name},
                               XmlField{"time", &Timer::left}};
constexpr XmlFields kLeftFirst{XmlField{"time", &Timer::left}, XmlField{"name", &Timer::name},
                               XmlField{"time", &Timer::time}};

static_assert(WrittenFrom(kTimeFirst, "time", &Timer::time));
static_assert(!WrittenFrom(kTimeFirst, "time", &Timer::left));
static_assert(WrittenFrom(kLeftFirst, "time", &Timer::left));
static_assert(!WrittenFrom(kLeftFirst, "time", &Timer::time));
static_assert(!WrittenFrom(kTimeFirst, "name", &Timer::time), "another field's tag");
static_assert(!WrittenFrom(kTimeFirst, "clock", &Timer::time), "a tag nothing is bound to");

class XmlFieldsTest : public GameTest {};

TEST_F(XmlFieldsTest, ATagBoundTwiceIsReadIntoBothAndWrittenOnceFromTheFieldTheCheckNames) {
    const std::string named = GetXMLfromData("name", "gate", 0);
    const struct {
        const char* what;
        const decltype(kTimeFirst)& list;
        std::string written;
    } cases[] = {
        {"the time first", kTimeFirst, GetXMLfromData("time", "900", 0) + named},
        {"the countdown first", kLeftFirst, GetXMLfromData("time", "17", 0) + named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Timer timer;
        LoadXmlFields(timer, "<time>900</time><name>gate</name>", c.list);
        EXPECT_EQ(timer.time, 900);
        EXPECT_EQ(timer.left, 900);
        timer.left = 17;
        EXPECT_EQ(WriteXmlFields(timer, c.list), c.written);
    }
}

}  // namespace
