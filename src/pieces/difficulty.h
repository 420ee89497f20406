// A difficulty level's tuning factors (ball speed, paddle size, nain temper, game speed,
// point values) and its extra powerup tables, which the level loader applies.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pieces/fwd.h"
#include "text/xmlfields.h"

class Difficulty {
public:
    std::string name;
    float dBallStartSpeed = 1.0f;
    float dBallMaxSpeed = 1.0f;
    float dPaddleSize = 1.0f;
    float dNainFreq = 1.0f;
    float dNainAggression = 1.0f;
    int dNainBounces = 0;
    float dGameSpeed = 1.0f;
    float dPointValues = 1.0f;
    RandomPtr extraBrickPowerups;
    RandomPtr extraNainPowerups;

    int LoadFromXML(const std::string& xml);
    // A "difficulty" element that LoadFromXML reads back to the same entry.
    std::string WriteToXML();
    // The level loader does the adjusting; kept for the content's hook.
    int AdjustLevelForDifficulty(const LevelPtr& level);
};

// Every factor a "difficulty" element sets, with its tag: LoadFromXML reads them and WriteToXML
// writes them, before the tables.
inline constexpr XmlFields kDifficultyFields{
    XmlField{"name", &Difficulty::name},
    XmlField{"dBallStartSpeed", &Difficulty::dBallStartSpeed},
    XmlField{"dBallMaxSpeed", &Difficulty::dBallMaxSpeed},
    XmlField{"dPaddleSize", &Difficulty::dPaddleSize},
    XmlField{"dNainFreq", &Difficulty::dNainFreq},
    XmlField{"dNainAggression", &Difficulty::dNainAggression},
    XmlField{"dNainBounces", &Difficulty::dNainBounces},
    XmlField{"dGameSpeed", &Difficulty::dGameSpeed},
    XmlField{"dPointValues", &Difficulty::dPointValues},
};

// A copy of the array with a new difficulty at the end.
std::vector<DifficultyPtr> AppendNewDifficulty(const std::vector<DifficultyPtr>& difficulties);
