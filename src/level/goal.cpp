// Level goals as the level file holds them: reading and writing the "goal" element, copying
// a goal and growing a level's goal list.
#include "level/goal.h"

#include "core/arrays.h"
#include "core/globals.h"
#include "platform/runtime.h"
#include "text/parser.h"

// Reads, writes and copies goals through one shared table, kGoalFields, with goalType handled by
// hand beside it, so a field added to the table reaches all three.
int Goal::LoadFromXML(const std::string& xml) {
    return Guarded("level:Goal.LoadFromXML() ", 0, [&] {
        SetStringFromXML(goalType, xml, "goalType");
        ThrowError(1, "Loading goal data from XML: " + goalType);
        LoadXmlFields(*this, xml, kGoalFields);
        // Must follow LoadXmlFields, which fills time: a time of 5000 starts with 5000 left, and
        // -1 stays untimed.
        timeRemaining = time;
        return 0;
    });
}

std::string Goal::WriteToXML() {
    return Guarded("level:Goal.WriteToXML() ", std::string(), [&] {
        const std::string data = GetXMLfromData("goalType", goalType, 0) + WriteXmlFields(*this, kGoalFields);
        return GetXMLfromData("goal", data, 1);
    });
}

int Goal::Clone(const std::shared_ptr<Goal>& source) {
    return Guarded("level:Goal.Clone() ", 0, [&] {
        const Goal& s = Deref(source);
        goalType = s.goalType;
        CopyXmlFields(*this, s, kGoalFields);
        // Run state is outside the table: a goal with 1200 of 5000 left is copied with 1200, and a
        // spent one stays spent.
        timeRemaining = s.timeRemaining;
        isLive = s.isLive;
        return 0;
    });
}

std::vector<GoalPtr> AppendNewGoal(const std::vector<GoalPtr>& goals) {
    return AppendNew("level:AppendNewGoal() ", goals);
}
