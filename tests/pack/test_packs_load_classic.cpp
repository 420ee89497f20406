// The game's own pack, "classic": it loads through the real pack loader without a fault,
// every file it names is there and decodes, every sprite has the animations its pieces jump
// to, and every level reads cleanly over its templates and chains to the next. Its levels are
// played in the universe tests, started by the game's level change.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "core/io.h"
#include "level/goal.h"
#include "level/level.h"
#include "media/images.h"
#include "media/sounds.h"
#include "pack_support.h"
#include "pieces/ball.h"
#include "pieces/brick.h"
#include "pieces/difficulty.h"
#include "pieces/gamestats.h"
#include "pieces/nain.h"
#include "pieces/powerups.h"
#include "pieces/projectile.h"
#include "pieces/weapon.h"
#include "platform/image.h"
#include "platform/runtime.h"
#include "sprites/animation.h"
#include "sprites/particle.h"
#include "sprites/random.h"
#include "support/crafted_files.h"
#include "support/support.h"

namespace {

// A fixed seed makes random picks the same in each run, so a failure can be repeated.
constexpr int kSeed = 2027;

// The path climbs out of the fixture folder to the resources of the game itself. The closing slash
// is needed, because file names are appended to it directly.
std::string PackFolder() { return FixturePath("../../resources/data/packs/classic/"); }

// Notes stay out of the log, so any line in it is a fault; faults raise and are logged by
// the handler that catches them.
class DefaultPack : public packtest::PackTest {
protected:
    // The severities and the seed are set after PackTest's own set-up, so that it cannot overwrite
    // them, and before the load, which depends on both. The log of the load is then set aside and
    // cleared, so a test that expects an empty log sees what it caused itself.
    void SetUp() override {
        PackTest::SetUp();
        g_errorseverity = {0, 3, 3};
        SeedRnd(kSeed);
        pack_ = LoadPack(PackFolder());
        loadLog_ = g_DebugLog;
        ClearDebugLog();
    }
    void TearDown() override {
        // GoogleTest runs the tear-down even when the set-up failed, so the pack may be null here.
        // It is unlinked and let go before PackTest takes down what lies beneath it.
        if (pack_) pack_->Unlink();
        pack_ = nullptr;
        PackTest::TearDown();
    }

    // The level read over the pack's templates by the level's own reader, the one the game's
    // level change calls, and not started.
    std::shared_ptr<Level> ReadLevel(const LevelPtr& header, const GameStatPtr& stat) {
        // The pack's entry has no more than a name and a path, so the level is read into a new
        // object and the entry stays as it was. The caller has to unlink the level when done with
        // it.
        auto level = std::make_shared<Level>();
        level->nameOfFile = header->nameOfFile;
        level->gameOver = -1.0f;
        const Pack& p = *pack_;
        level->LoadFromFile(p.Sources(), p.path, stat);
        return level;
    }

    // Gives the pack's own template, not a copy, or null when no sprite has exactly this name;
    // callers have to check before they use it.
    SpritePtr Template(const std::string& name) {
        for (const SpritePtr& s : pack_->spritesArray) {
            if (s->name == name) return s;
        }
        return nullptr;
    }

    // Every level file's text, in play order.
    std::vector<std::string> LevelTexts() {
        // The files are read again on every call. The tests use the raw text to see the sprite
        // names the elements give, without building a level first.
        std::vector<std::string> texts;
        for (const LevelPtr& header : pack_->levelsArray) texts.push_back(ReadFileToString(header->nameOfFile, 1));
        return texts;
    }

    // The pack loaded anew for each test; null if the load in SetUp threw.
    PackPtr pack_;
    // What the load in SetUp wrote to the log, kept because SetUp clears the log afterwards.
    std::string loadLog_;
};

bool HasAnimation(const Sprite& sprite, const std::string& name) {
    for (const AnimationPtr& a : sprite.animationArray) {
        if (a->name == name) return true;
    }
    return false;
}

// With one of these actions the step is over for good, so the checks below do not ask which step
// might follow.
bool EndsItself(const AnimationStep& step) {
    return step.onFinish == "kill" || step.onFinish == "release" || step.onFinish == "end";
}

// A step that starts over by itself: no finishing action and no other step to go on with.
bool Loops(const AnimationStep& step, const Animation& animation) {
    if (EndsItself(step)) return false;
    // Without a next step the same step simply runs again.
    if (!step.nextFrame || step.nextFrame->action.empty()) return true;
    for (const std::string& next : step.nextFrame->action) {
        // nextFrame is a list to pick from, so a single entry that leads back is enough: a step
        // "a" with the choices "a" and "b" counts as looping.
        if (next == step.name) return true;
        bool known = false;
        for (const AnimationStepPtr& other : animation.StepsArray) known = known || other->name == next;
        // "_end" is the one name that is accepted without a step of that name in the animation.
        if (!known && next != "_end") return true;  // an unknown name restarts the step
    }
    return false;
}

// Whether every way through the animation from its first step ends in "kill".
bool AlwaysKilled(const Animation& animation) {
    // The names of the steps already walked through. Coming to one a second time counts as not
    // ending, which also stops the recursion on a ring of steps such as a to b to a.
    std::set<std::string> seen;
    // The lambda calls itself, so it needs a named std::function that it can capture by reference.
    std::function<bool(const AnimationStep&)> walk = [&](const AnimationStep& step) -> bool {
        // Asked before anything else, so a step that kills itself at its start counts as ended
        // even if it has no next step and would otherwise pass for a loop.
        if (step.onFinish == "kill" || step.onStart == "kill") return true;
        // EndsItself can mean just "release" or "end" here, since "kill" has returned already.
        // Once this line is passed, Loops has ruled out a missing or empty nextFrame, and that is
        // what makes the loop below free to read it.
        if (EndsItself(step) || Loops(step, animation) || !seen.insert(step.name).second) return false;
        for (const std::string& next : step.nextFrame->action) {
            for (const AnimationStepPtr& other : animation.StepsArray) {
                // All choices must end in a kill, since any of them may be picked; one that does
                // not decides the whole animation.
                if (other->name == next && !walk(*other)) return false;
            }
        }
        return true;
    };
    // An animation without steps is never killed. The walk begins at step 0, so steps that cannot
    // be reached from there have no say.
    return !animation.StepsArray.empty() && walk(*animation.StepsArray[0]);
}

TEST_F(DefaultPack, LoadsThroughThePackLoaderWithoutAFault) {
    // Compares the log kept from SetUp, because the live one was cleared after the load.
    EXPECT_EQ(loadLog_, "");
    EXPECT_EQ(pack_->name, "Classic");
    EXPECT_EQ(pack_->saveName, "classic");
    EXPECT_GT(pack_->startingLives, 0);
    std::vector<std::string> difficulties;
    for (const DifficultyPtr& d : pack_->packDifficultyArray) difficulties.push_back(d->name);
    EXPECT_EQ(difficulties, (std::vector<std::string>{"Easy", "Normal", "Hard", "Insane"}));
    // A lower bound, so levels can be added without touching this test.
    EXPECT_GE(pack_->levelsArray.size(), 12u);
    EXPECT_FALSE(pack_->spritesArray.empty());
    EXPECT_FALSE(pack_->particleSourceArray.empty());
    // The loading picture is a file of the pack.
    EXPECT_NE(LoadImage(pack_->path + pack_->backgroundImage, 2), nullptr) << pack_->backgroundImage;
}

TEST_F(DefaultPack, EveryImageAndSoundItNamesIsThereAndDecodes) {
    // The loop below would pass without checking anything if the pack had no images; the sounds
    // have the same guard.
    ASSERT_FALSE(pack_->imagesArray.empty());
    for (const ImagePtr& image : pack_->imagesArray) {
        EXPECT_TRUE(std::filesystem::is_regular_file(image->fileName)) << image->fileName;
        EXPECT_NE(image->imageData, nullptr) << image->name;
        EXPECT_GT(image->alpha, 0.0f) << image->name << " would draw invisibly";
    }
    ASSERT_FALSE(pack_->soundsArray.empty());
    for (const SoundPtr& sound : pack_->soundsArray) {
        EXPECT_TRUE(std::filesystem::is_regular_file(sound->fileName)) << sound->fileName;
        // The file is loaded once more into a Sound of its own, so the check is about the file and
        // does not depend on what the pack's load did with it.
        auto fresh = std::make_shared<Sound>();
        fresh->LoadFromFile(sound->fileName, sound->name);
        EXPECT_NE(fresh->soundData, nullptr) << sound->name;
    }
    // Both loops above must leave the log empty, so a file that decodes with a complaint fails as
    // well.
    EXPECT_EQ(g_DebugLog, "");
}

// Which piece's sprite needs which animations: the names the pieces jump to, and the looks
// the pack's own powerups ask for.
TEST_F(DefaultPack, EverySpriteHasTheAnimationsItsPieceJumpsTo) {
    std::map<std::string, std::set<std::string>> needs;  // sprite name -> animation names
    // Names are added to whatever the sprite already needs, so a sprite shared by several pieces
    // must have the animations of all of them.
    auto need = [&](const std::string& sprite, std::initializer_list<std::string> names) {
        for (const std::string& n : names) needs[sprite].insert(n);
    };
    const std::initializer_list<std::string> ball = {"Standard", "Fireball", "Iceball", "Shockball",
                                                     "_explode", "_ice_hit", "kill"};
    const std::initializer_list<std::string> shot = {"Standard", "kill"};
    const std::initializer_list<std::string> brick = {"kill", "Struck", "sound_struck", "sound_freeze"};
    const std::initializer_list<std::string> paddle = {"sound_hit", "sound_release", "_die"};
    const std::initializer_list<std::string> nain = {"at rest",
                                                     "Start projectile",
                                                     "Launch projectile",
                                                     "Projectile follow-through",
                                                     "falling",
                                                     "burst",
                                                     "sound_stop",
                                                     "sound_babble",
                                                     "sound_bounce",
                                                     "sound_hit",
                                                     "sound_ice_hit",
                                                     "_burn",
                                                     "zapped",
                                                     "sound_shock_hit",
                                                     "_bullseye",
                                                     "knock hat",
                                                     "_kill paddle"};
    const std::initializer_list<std::string> projectile = {"falling", "burst"};
    const std::initializer_list<std::string> powerup = {"create", "award"};
    const std::initializer_list<std::string> weapon = {"_fire"};

    // Filled before the balls are looked at, because being fired by a weapon is what tells a shot
    // from a playing ball.
    std::set<std::string> shotNames;
    for (const WeaponPtr& w : pack_->weaponsArray) {
        need(w->weaponSpriteName, weapon);
        shotNames.insert(w->shotsGeneratedName);
    }
    // A ball that a weapon fires needs two animations, any other ball the full list of seven.
    for (const BallPtr& b : pack_->ballsArray) need(b->ballSpriteName, shotNames.count(b->ballName) ? shot : ball);
    for (const BrickPtr& b : pack_->bricksArray) need(b->spriteName, brick);
    for (const ProjectilePtr& p : pack_->projectilesArray) need(p->spriteName, projectile);
    // These sprites are named in the level files, so they are collected from the text; as sets
    // they hold a sprite used in many levels once.
    std::set<std::string> paddles, nains, levelBalls;
    for (const std::string& text : LevelTexts()) {
        paddles.insert(GetDataFromXML(ExtractTagFromXML(text, "paddle", 0), "spriteName"));
        for (const std::string& e : ExtractListFromXML(text, "nain")) nains.insert(GetDataFromXML(e, "spriteName"));
        for (const std::string& e : ExtractListFromXML(text, "ball"))
            levelBalls.insert(GetDataFromXML(e, "spriteName"));
    }
    for (const std::string& s : paddles) need(s, paddle);
    for (const std::string& s : nains) need(s, nain);
    for (const std::string& s : levelBalls) need(s, ball);
    for (const PowerupPtr& p : pack_->powerupsArray) {
        need(p->spriteName, powerup);
        // Which paddle will catch a powerup is not known beforehand, so the paddle sprites of all
        // levels must have the animation it asks for. The same goes for the nains below.
        for (const std::string& s : paddles) {
            if (!p->paddleJumpToAnimation.empty()) needs[s].insert(p->paddleJumpToAnimation);
        }
        for (const std::string& s : nains) {
            if (!p->nainDistractAnimation.empty()) needs[s].insert(p->nainDistractAnimation);
        }
        // Shots are left out, so the looks that powerups give to a ball are asked of playing balls
        // alone. An empty name asks for nothing.
        for (const BallPtr& b : pack_->ballsArray) {
            if (!p->ballJumpToAnimation.empty() && !shotNames.count(b->ballName))
                needs[b->ballSpriteName].insert(p->ballJumpToAnimation);
        }
    }
    // With no nain in any level, the checks on their sprites and hands would pass without looking
    // at anything.
    ASSERT_FALSE(nains.empty());

    // All needs have been gathered by now, so each sprite is looked up once and the message names
    // both the sprite and the animation it lacks.
    for (const auto& [spriteName, names] : needs) {
        SpritePtr s = Template(spriteName);
        ASSERT_NE(s, nullptr) << spriteName;
        for (const std::string& n : names) EXPECT_TRUE(HasAnimation(*s, n)) << spriteName << " lacks \"" << n << "\"";
    }
    // A nain throws from the hand its element names.
    for (const std::string& text : LevelTexts()) {
        for (const std::string& e : ExtractListFromXML(text, "nain")) {
            SpritePtr s = Template(GetDataFromXML(e, "spriteName"));
            ASSERT_NE(s, nullptr);
            // The hand is itself a named sprite, searched for from the nain's template; null means
            // that the name in the level file matches none.
            EXPECT_NE(s->TraverseForNamedSprite(GetDataFromXML(e, "projectileHardpointName")), nullptr);
        }
    }
}

TEST_F(DefaultPack, StepsNameWhatThePackHasAndOnlyOneShotStepsPlaySounds) {
    // Sprites that particle sources emit. They are held to a stricter rule below: every way
    // through each of their animations must end in a kill.
    std::set<std::string> particleSprites;
    for (const ParticleSourcePtr& source : pack_->particleSourceArray) particleSprites.insert(source->spriteName);
    for (const SpritePtr& sprite : pack_->spritesArray) {
        ASSERT_FALSE(sprite->name.empty());
        ASSERT_FALSE(sprite->animationArray.empty()) << sprite->name;
        for (const AnimationPtr& animation : sprite->animationArray) {
            ASSERT_FALSE(animation->StepsArray.empty()) << sprite->name << "/" << animation->name;
            for (const AnimationStepPtr& step : animation->StepsArray) {
                const std::string where = sprite->name + "/" + animation->name + "/" + step->name;
                // An empty name means that the step names no picture, so a missing link is right
                // there.
                if (!step->imageName.empty()) {
                    EXPECT_NE(step->sourceImage, nullptr) << where;
                }
                // The sound table may be null, which is treated like a table with no names.
                const std::vector<std::string> sounds =
                    step->soundToPlay ? step->soundToPlay->action : std::vector<std::string>{};
                // The links lie side by side with the names, link i for name i. The loop below
                // indexes both, so their lengths must agree first.
                ASSERT_EQ(step->soundsArray.size(), sounds.size()) << where;
                for (size_t i = 0; i < sounds.size(); ++i) {
                    EXPECT_NE(step->soundsArray[i], nullptr) << where << " names the missing sound " << sounds[i];
                }
                // A sound on such a step would start again each time the step does.
                if (Loops(*step, *animation)) {
                    EXPECT_TRUE(sounds.empty()) << where << " loops with a sound";
                }
                if (!step->particleSourceName.empty()) {
                    EXPECT_NE(step->particleSourceLink, nullptr) << where;
                }
            }
            // For other sprites an animation that loops or simply stops is fine.
            if (particleSprites.count(sprite->name)) {
                EXPECT_TRUE(AlwaysKilled(*animation)) << sprite->name << "/" << animation->name << " never ends";
            }
        }
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(DefaultPack, EveryLevelLoadsCleanlyAndLeadsToTheNext) {
    const auto& levels = pack_->levelsArray;
    // Holds the names given as keyBrickName, not those of the templates that give them. Further
    // down, a level's brick whose own name is in this set must not be one that has to be cleared.
    std::set<std::string> lockedKinds;
    for (const BrickPtr& b : pack_->bricksArray) {
        if (!b->keyBrickName.empty()) lockedKinds.insert(b->keyBrickName);
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE(levels[i]->name);
        ClearDebugLog();
        auto stat = std::make_shared<GameStat>();
        auto level = ReadLevel(levels[i], stat);
        EXPECT_EQ(g_DebugLog, "");
        // The name stands in two places, the pack's list and the level file. They must agree,
        // since the goals below refer to the next level by its name.
        EXPECT_EQ(level->name, levels[i]->name);
        EXPECT_LE(level->name.size(), 14u) << "too long for the side panel";
        EXPECT_NE(level->backgroundImage, nullptr);
        SoundPtr music = GetSoundByName(level->music, pack_->soundsArray);
        ASSERT_NE(music, nullptr) << level->music;
        EXPECT_EQ(music->isMusic, 1);
        // At least one brick has to count towards clearing the level.
        EXPECT_GT(level->mustClearBrickCount, 0);
        // The first ball is read by index on the next line.
        ASSERT_FALSE(level->newBallsSourceArray.empty());
        EXPECT_NE(level->newBallsSourceArray[0]->isStuck, kBallNotStuck) << "the first ball waits on the paddle";
        for (const BrickPtr& b : level->bricksArray) {
            // A must-clear brick that goes with its key would never be counted off.
            if (lockedKinds.count(b->name)) {
                EXPECT_EQ(b->mustClear, 0) << b->name;
            }
        }

        // Goals of other types are ignored; what matters here is what happens once the level is
        // cleared.
        std::vector<GoalPtr> clears;
        for (const GoalPtr& g : level->goalsArray) {
            if (g->goalType == "clear level") clears.push_back(g);
        }
        ASSERT_FALSE(clears.empty());
        // For the levels A, B and C, clearing A must lead to B and clearing B to C, in the order
        // of the pack's list. C has no follower and takes the other branch.
        if (i + 1 < levels.size()) {
            ASSERT_EQ(clears.size(), 1u);
            EXPECT_EQ(clears[0]->successType, "level");
            // The match is by exact name, so renaming a level means changing the goal of the one
            // before it.
            EXPECT_EQ(clears[0]->successAction, levels[i + 1]->name);
        } else {
            // The last level ends the game: the game-over countdown, with a fade that stops
            // the goals from starting it again.
            std::set<std::string> types;
            for (const GoalPtr& g : clears) types.insert(g->successType);
            EXPECT_EQ(types, (std::set<std::string>{"game over", "fade out"}));
        }
        level->Unlink();
    }
}

// Powerup and projectile names in tables are looked up only when something falls or is
// thrown, in the middle of play: every name must be one the pack has, at every difficulty.
TEST_F(DefaultPack, EveryTableNamesAPieceOfThePack) {
    // "none" is allowed in powerup tables although no powerup needs to have that name. Projectile
    // tables have no such exception.
    std::set<std::string> powerups = {"none"}, projectiles;
    for (const PowerupPtr& p : pack_->powerupsArray) powerups.insert(p->name);
    for (const ProjectilePtr& p : pack_->projectilesArray) projectiles.insert(p->name);
    // A piece without a table passes. In a table every entry is checked, as any of them can be
    // drawn during play.
    auto check = [&](const RandomPtr& table, const std::set<std::string>& known, const std::string& where) {
        if (!table) return;
        for (const std::string& name : table->action) EXPECT_TRUE(known.count(name)) << where << ": " << name;
    };
    for (const BrickPtr& b : pack_->bricksArray) check(b->powerupGenerated, powerups, "brick " + b->name);
    for (const PowerupPtr& p : pack_->powerupsArray) {
        // An empty name means the powerup awards no weapon; the song below is treated alike.
        if (!p->awardWeaponName.empty()) {
            EXPECT_NE(GetWeaponByName(p->awardWeaponName, pack_->weaponsArray), nullptr);
        }
        if (!p->overrideMusicSong.empty()) {
            SoundPtr song = GetSoundByName(p->overrideMusicSong, pack_->soundsArray);
            ASSERT_NE(song, nullptr) << p->name;
            // The name alone is not enough: the sound found must also be marked as music.
            EXPECT_EQ(song->isMusic, 1) << p->name;
        }
    }
    for (const DifficultyPtr& d : pack_->packDifficultyArray) {
        check(d->extraBrickPowerups, powerups, "difficulty " + d->name);
        check(d->extraNainPowerups, powerups, "difficulty " + d->name);
        // Every level is read once for each difficulty, so four difficulties and at least twelve
        // levels make 48 reads or more.
        for (const LevelPtr& header : pack_->levelsArray) {
            ClearDebugLog();
            auto stat = std::make_shared<GameStat>();
            // Set before the level is read, because the reader gets the difficulty through this
            // object.
            stat->difficulty = d->name;
            auto level = ReadLevel(header, stat);
            EXPECT_EQ(g_DebugLog, "") << header->name << " at " << d->name;
            // The tables are taken from the level as it was built at this difficulty, so changes
            // made to a brick while reading are checked as well as the templates above.
            for (const BrickPtr& b : level->bricksArray) check(b->powerupGenerated, powerups, header->name);
            for (const NainPtr& n : level->sourceNainsArray) {
                check(n->powerupGenerated, powerups, header->name);
                check(n->projectileToThrow, projectiles, header->name);
                EXPECT_GT(n->powerupCount, 0) << header->name << ": a nain that cannot burst";
            }
            level->Unlink();
        }
    }
}

// The classic pack with its four tracks as WAVs of 25 MB each, 100 MB together, which the 96 MiB a
// pack's pictures and sounds may hold in memory would not take: a music is read from its file as it
// plays, and only what it holds as it plays counts, so the pack loads whole, and each track plays.
class ClassicPackOfWavTracks : public packtest::PackTest {
protected:
    // The globals are set after PackTest's set-up, so that it cannot undo them. The load is left
    // to the test, which has to change the pack's files first.
    void SetUp() override {
        PackTest::SetUp();
        g_errorseverity = {0, 3, 3};  // notes left out, as for the shipped pack
        g_musicVolume = 1.0f;         // the music loaded, not left out for its volume
    }
};
TEST_F(ClassicPackOfWavTracks, LoadsUnderThePacksBoundAndPlays) {
    namespace fs = std::filesystem;
    // Works on a copy, since tracks are deleted and sounds.xml is rewritten below.
    const std::string folder = ScratchPath() + "/classic/";
    fs::copy(PackFolder(), folder, fs::copy_options::recursive);
    std::string sounds = ReadFileToString(folder + "sounds.xml", 0);
    // 25 MB are 26214400 bytes, and at 4 bytes a frame, two channels of 16 bits, that makes
    // 6553600 frames. Four such tracks hold 104857600 bytes, more than the 100663296 of 96 MiB.
    const uint64_t frames = (uint64_t{25} << 20) / 4;
    for (const char* track : {"music_level1", "music_level2", "music_level3", "music_bonus"}) {
        const std::string ogg = std::string("sounds/") + track + ".ogg", wav = std::string("sounds/") + track + ".wav";
        // The name has to be there before the replacement, since replace would throw on a position
        // that was not found.
        ASSERT_NE(sounds.find(ogg), std::string::npos) << track;
        sounds.replace(sounds.find(ogg), ogg.size(), wav);
        fs::remove(folder + ogg);
        // A second of a tone, then silence in a hole up to 25 MB.
        const std::string second = crafted::WavOfSpeakers(
            2, 0, 44100, [](int c, int i) { return 0.25f * static_cast<float>(std::sin(0.05 * (i + 7 * c))); });
        // Steps over the four letters "data" and the four bytes of the chunk's size, so this is
        // the offset of the first sample.
        const size_t data = second.find("data") + 8;
        std::string head = second;
        // Writes the size of the whole track over that of the one second, lowest byte first:
        // 26214400 is 0x01900000, which gives the bytes 00 00 90 01.
        for (size_t i = 0; i < 4; ++i) head[data - 4 + i] = static_cast<char>((frames * 4) >> (8 * i) & 0xFF);
        // The unnamed stream closes at the end of the statement, so the bytes are on disk before
        // the file is resized.
        std::ofstream(folder + wav, std::ios::binary) << head;
        // The file must be as long as its header now says. The added part reads as zeros, which
        // are silence in 16-bit samples, and the test never has to write them out.
        fs::resize_file(folder + wav, data + frames * 4);
    }
    // Written after all four names are changed and before the load, which finds the tracks through
    // this file.
    std::ofstream(folder + "sounds.xml", std::ios::binary | std::ios::trunc) << sounds;
    // Sounds that are refused are reported on stderr and not in the log, so both are checked after
    // the load.
    testing::internal::CaptureStderr();
    const PackPtr pack = LoadPack(folder);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a sound refused";
    EXPECT_EQ(g_DebugLog, "");
    int tracks = 0;
    for (const SoundPtr& sound : pack->soundsArray) {
        if (sound->isMusic != 1) continue;
        SCOPED_TRACE(sound->fileName);
        ++tracks;
        ASSERT_TRUE(sound->soundData && sound->soundData->encoded);
        // The full 6553600 frames and not the 44100 of the tone show that the length comes from
        // the whole file.
        EXPECT_EQ(sound->soundData->encoded->frameCount, frames);
        const TChannelPtr channel = PlaySound(sound->soundData);
        // Room for a tenth of a second in stereo at 44100 frames a second. The buffer starts as
        // zeros, so a sample other than 0 must come from the mixer, and the stretch lies well
        // inside the one second of tone.
        std::vector<int16_t> out(2 * 4410);
        MixAudio(out.data(), 4410);
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; })) << "silent";
    }
    // Without this the loop would pass if the pack had lost its music, since sounds that are not
    // music are skipped.
    EXPECT_EQ(tracks, 4);
    // This fixture has no tear-down of its own, so the test unlinks its pack itself.
    pack->Unlink();
}

}  // namespace
