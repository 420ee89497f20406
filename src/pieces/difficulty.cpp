// A difficulty level's tuning factors (ball speed, paddle size, nain temper, game speed,
// point values) and its extra powerup tables: its "difficulty" element read and written.
#include "pieces/difficulty.h"

#include "core/arrays.h"
#include "core/globals.h"
#include "sprites/random.h"
#include "text/parser.h"

int Difficulty::LoadFromXML(const std::string& xml) {
    return Guarded("difficulty:Difficulty.LoadFromXML() ", 0, [&] {
        LoadXmlFields(*this, xml, kDifficultyFields);
        extraBrickPowerups = std::make_shared<Random>();
        extraNainPowerups = std::make_shared<Random>();
        extraBrickPowerups->LoadFromXML(ExtractTagFromXML(xml, "extraBrickPowerups", 0));
        extraNainPowerups->LoadFromXML(ExtractTagFromXML(xml, "extraNainPowerups", 0));
        return 0;
    });
}

std::string Difficulty::WriteToXML() {
    return Guarded("difficulty:Difficulty.WriteToXML() ", std::string(), [&] {
        std::string data = WriteXmlFields(*this, kDifficultyFields);
        // An empty table is left out, as a file without it reads.
        if (extraBrickPowerups && !extraBrickPowerups->action.empty())
            data += extraBrickPowerups->WriteToXML("extraBrickPowerups");
        if (extraNainPowerups && !extraNainPowerups->action.empty())
            data += extraNainPowerups->WriteToXML("extraNainPowerups");
        return GetXMLfromData("difficulty", data, 1);
    });
}

int Difficulty::AdjustLevelForDifficulty(const LevelPtr&) {
    return Guarded("difficulty:Difficulty.AdjustLevelForDifficulty() ", 0, [&] { return 0; });
}

std::vector<DifficultyPtr> AppendNewDifficulty(const std::vector<DifficultyPtr>& difficulties) {
    return AppendNew("difficulty:AppendNewDifficulty() ", difficulties);
}
