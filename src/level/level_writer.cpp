// Writing a level back to its file (the editor's save) and the pack's list of levels: finding
// a level by name and growing the list.
#include <cstdint>

#include "core/arrays.h"
#include "core/globals.h"
#include "core/io.h"
#include "core/lookup.h"
#include "level/goal.h"
#include "level/level.h"
#include "pieces/ball.h"
#include "pieces/brick.h"
#include "pieces/difficulty.h"
#include "pieces/nain.h"
#include "pieces/paddle.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "text/parser.h"

namespace {

// Whether the editor may write a level over the file at path: only where nothing is, or over a
// level the game reads (or a file of blanks alone). A file it cannot read, or one holding no whole
// level, loaded as an empty level and may be all that is left of one: it is moved aside first, and
// where it cannot be, it stays and the level is not saved. Said on standard error, not logged: a
// logged line would end the next game start.
bool MayWriteOver(const std::string& path) {
    std::string text;
    const FileRead read = ReadFileUpTo(path, kMaxLevelBytes, text);
    const bool taken =
        read == FileRead::kRead && (TrimText(text).empty() || !ExtractTagFromXML(text, "level", 0).empty());
    std::string kept;
    const WriteOver way = MakeWayToWrite(path, read, taken, kept);
    if (way == WriteOver::kFree) return true;
    const std::string why = read == FileRead::kRead ? "holds no whole level" : "cannot be read";
    if (way == WriteOver::kRefused) {
        SayOnStandardError("The level file \"" + path + "\" " + why +
                           " and could not be moved aside; the level is not saved over it.");
        return false;
    }
    SayOnStandardError("The level file \"" + path + "\" " + why + "; it is kept as \"" + kept +
                       "\", and the level is saved in its place.");
    return true;
}

}  // namespace

std::string Level::WriteToXML() {
    return Guarded("level:Level.WriteToXML() ", std::string(), [&] {
        // A level read from a file saves its balls, paddle, goals and nains as the file gave
        // them: the live ones carry the chosen difficulty and the wear of play, which would
        // build up with every save. The bricks are what the editor changes, so they are live.
        const bool fromFile = !loadedPaddleXML.empty();

        std::string data = GetXMLfromData("levelName", name, 0);
        for (size_t i = 0, n = bricksArray.size(); i < n; ++i) {
            const BrickPtr& brick = bricksArray[i];
            if (brick && brick->isLive != 0) data += brick->WriteToXML(1);
        }
        if (fromFile) {
            data += loadedBallsXML;
            data += loadedPaddleXML;
            data += loadedGoalsXML;
            data += loadedNainsXML;
        } else {
            for (size_t i = 0, n = ballsArray.size(); i < n; ++i) {
                const BallPtr& ball = ballsArray[i];
                if (ball && ball->isLive != 0) data += ball->WriteToXML();
            }
            data += Deref(playerPaddle).WriteToXML();
            for (size_t i = 0, n = goalsArray.size(); i < n; ++i) data += Deref(goalsArray[i]).WriteToXML();
            for (size_t i = 0, n = sourceNainsArray.size(); i < n; ++i) data += Deref(sourceNainsArray[i]).WriteToXML();
        }
        for (size_t i = 0, n = difficultyArray.size(); i < n; ++i) {
            if (difficultyArray[i]) data += difficultyArray[i]->WriteToXML();
        }
        data += GetXMLfromData("background", backgroundImageName, 0);
        data += GetXMLfromData("music", music, 0);
        return GetXMLfromData("level", data, 1);
    });
}

int Level::SaveToFile() {
    return Guarded("level:Level.SaveToFile() ", 0, [&] {
        ThrowError(1, "Writing file: " + nameOfFile);
        Print("Writing file: " + nameOfFile);
        const std::string text = WriteToXML();
        // An empty text means the writer failed: the level file is left as it was.
        if (text.empty()) {
            ThrowError(-1, "Tried to save level file to: \n" + nameOfFile);
            return 0;
        }
        if (MayWriteOver(nameOfFile) && WriteStringToFile(text, nameOfFile, 1) != 1) {
            ThrowError(-1, NotWrittenLine("Tried to save level file to: \n{path}{in the way}", nameOfFile));
        }
        return 0;
    });
}

LevelPtr GetLevelByName(const std::string& name, const std::vector<LevelPtr>& levels) {
    return GetByName("level:GetLevelByName() ", levels, &Level::name, name, "level");
}

std::vector<LevelPtr> AppendNewLevel(const std::vector<LevelPtr>& levels) {
    return AppendNew("level:Level.AppendNewLevel() ", levels);
}
