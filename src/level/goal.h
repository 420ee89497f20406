// A level goal: one trigger (a condition or a countdown) paired with one success action,
// as read from and written to the level file's "goal" element.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "level/fwd.h"
#include "text/xmlfields.h"

class Goal {
public:
    int LoadFromXML(const std::string& xml);
    std::string WriteToXML();
    int Clone(const std::shared_ptr<Goal>& source);

    std::string goalType;
    int target = 0;
    int time = -1;           // configured countdown; -1 = untimed goal
    int timeRemaining = -1;  // running countdown; -1 = untimed goal
    std::string successMessage;
    std::string successType;
    std::string successAction;
    int isLive = 1;
    int repeats = 0;
};

// Every field a "goal" element sets after its type, with its tag: LoadFromXML reads them, Clone
// copies them and WriteToXML writes them. One tag sets both the time and the countdown.
inline constexpr XmlFields kGoalFields{
    XmlField{"target", &Goal::target},           XmlField{"time", &Goal::time},
    XmlField{"time", &Goal::timeRemaining},      XmlField{"successMessage", &Goal::successMessage},
    XmlField{"successType", &Goal::successType}, XmlField{"successAction", &Goal::successAction},
    XmlField{"repeats", &Goal::repeats},
};
// A goal written in the middle of its countdown keeps the configured time, not what is left of
// it: "time" is written from its first binding, so the time stays bound before the countdown.
static_assert(WrittenFrom(kGoalFields, "time", &Goal::time), "a goal's \"time\" must be written from Goal::time");

std::vector<GoalPtr> AppendNewGoal(const std::vector<GoalPtr>& goals);
