// The mixer: which slot a sound gets, its result codes, displacement by priority, sources,
// the music override and its fade, pause and resume, rates, and ending sounds for good.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "media/mixer.h"
#include "platform/audio.h"
#include "platform/runtime.h"
#include "support/game_test.h"
#include "text/parser.h"

namespace {

// One second at the output rate unless told otherwise.
SoundPtr MakeSound(int priority = 0, int interruptable = 0, int frames = 44100) {
    // Three objects in a row: the Sound carries priority and interruptability, the TSound inside
    // it holds the samples. By default the sound outlasts the short Advance calls, so it ends only
    // when the mixer ends it.
    auto data = std::make_shared<TSampleData>();
    data->frames.assign(static_cast<size_t>(frames), 0.1f);
    auto sample = std::make_shared<TSound>();
    sample->data = data;
    auto sound = std::make_shared<Sound>();
    sound->soundData = sample;
    sound->priority = priority;
    sound->isInterruptable = interruptable;
    return sound;
}

// The mixer compares sources by identity only, so any distinct object stands in for a sprite.
SpritePtr MakeSource() {
    auto owner = std::make_shared<int>(0);
    // The pointer shares ownership of the int while naming its address as a sprite. Sources alive
    // at the same time therefore differ, and it must not be dereferenced, since no sprite is
    // there.
    return SpritePtr(owner, reinterpret_cast<Sprite*>(owner.get()));
}

// Lets the audio layer play on for that many output frames.
void Advance(int frames) {
    // Two 16-bit values per frame, left and right. The mixed output is thrown away; the call is
    // made for its effect on the channels, which move on and finish.
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    MixAudio(out.data(), frames);
}

// The tests use a mixer of their own rather than the global one. It has 16 slots: slot 0 for music
// and 1 to 15 for effects.
class MixerTest : public GameTest {
protected:
    Mixer mixer;

    void SetUp() override {
        GameTest::SetUp();
        g_debugLogQuiet = 1;
        // Adding a sound with a source posts a note, and its text is looked up in this table.
        SetErrorTable({{1, 0, "Progress note"}});
        g_sfxVolume = 1.0f;
        g_musicVolume = 1.0f;
        SeedRnd(99);
        mixer.Initialize(16);
    }

    bool SlotPlaying(int slot) { return ChannelPlaying(mixer.channelArray[slot]); }

    // Fills the 15 effect slots with playing sounds of these priorities.
    std::vector<SoundPtr> FillEffects(const std::vector<int>& priorities) {
        // Slots fill from 1 upward, so sounds[k] sits in slot k + 1. A list shorter than 15 leaves
        // the slots after it free.
        std::vector<SoundPtr> sounds;
        for (int p : priorities) {
            sounds.push_back(MakeSound(p));
            EXPECT_EQ(mixer.AddSound(sounds.back(), 0, nullptr), 0);
        }
        return sounds;
    }
};

// ---------------------------------------------------------------------------
// Initialize.

TEST_F(MixerTest, InitializeMakesSlotsWithTheirOwnChannelsAndAnOverrideChannel) {
    // Values a used mixer could hold are set first, so the checks show which of them Initialize
    // resets and that the master rate is the one it keeps.
    mixer.masterRate = 2.0f;
    mixer.masterPause = 1;
    mixer.musicOverrideDuration = 50;
    mixer.Initialize(16);
    EXPECT_EQ(mixer.totalChannels, 16);
    ASSERT_EQ(mixer.channelArray.size(), 16u);
    EXPECT_EQ(mixer.soundArray.size(), 16u);
    EXPECT_EQ(mixer.sourceSpriteArray.size(), 16u);
    EXPECT_EQ(mixer.absoluteRate, std::vector<float>(16, 1.0f));
    // A play duration of -1 marks a free slot; a slot that has been given a sound has 0 or more.
    EXPECT_EQ(mixer.playDurationArray, std::vector<int>(16, -1));
    // The override channel joins the 16 slot channels for the pairwise check. If two of the 17
    // were shared, stopping one sound would cut off another.
    std::vector<TChannelPtr> all = mixer.channelArray;
    all.push_back(mixer.musicOverrideChannel);
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_NE(all[i], nullptr) << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(all[i], all[j]) << i << " " << j;
    }
    EXPECT_EQ(mixer.masterPause, 0);
    EXPECT_EQ(mixer.musicOverride, nullptr);
    EXPECT_EQ(mixer.musicOverrideDuration, -1.0f);
    EXPECT_EQ(mixer.musicOverrideActive, 0);
    EXPECT_EQ(mixer.masterRate, 2.0f);  // the rate outlives a new pack
}

// A new pack's Initialize lets go of every sound the slots and the override held, and of the channels
// that played them, so that nothing of the mixer's keeps their samples; but it leaves each sound its
// samples, which its owner (a pack's Unlink, for the pack's own) lets go of or plays again.
TEST_F(MixerTest, InitializeAgainLetsGoOfTheSoundsItHeldAndLeavesThemTheirSamples) {
    SoundPtr music = MakeSound(), effect = MakeSound(), override = MakeSound();
    ASSERT_EQ(mixer.AddMusic(music), 0);
    ASSERT_EQ(mixer.AddSound(effect, 0, nullptr), 0);
    mixer.musicOverride = override;
    mixer.musicOverrideDuration = 50;
    // Setting the override fields starts nothing by itself. Update is what puts the sound on the
    // override channel, so that this channel holds samples too.
    mixer.Update();
    // Weak pointers watch the samples without keeping them alive, so they expire once the mixer,
    // the channels and the test have all let go.
    const std::weak_ptr<TSound> effectSamples = effect->soundData;
    const std::weak_ptr<const TSampleData> played[] = {music->soundData->data, effect->soundData->data,
                                                       override->soundData->data};
    TChannelPtr oldChannel = mixer.channelArray[1];
    mixer.Initialize(16);
    EXPECT_EQ(effect->soundData, effectSamples.lock());
    EXPECT_TRUE(music->soundData && override->soundData);
    EXPECT_NE(mixer.channelArray[1], oldChannel);
    for (const SoundPtr& held : mixer.soundArray) EXPECT_EQ(held, nullptr);
    EXPECT_EQ(mixer.musicOverride, nullptr);
    EXPECT_EQ(mixer.AddSound(effect, 0, nullptr), kMixerOK);
    EXPECT_TRUE(SlotPlaying(1));
    // The old channel was kept to compare it with its replacement. It may still refer to the
    // effect's samples, so it is dropped before the check for expiry.
    oldChannel = nullptr;
    mixer.Initialize(16);
    // These were the test's own references. With them gone, a sample that is still alive could
    // only be held by the mixer.
    music = effect = override = nullptr;
    for (const auto& samples : played) EXPECT_TRUE(samples.expired());
}

TEST_F(MixerTest, InitializeWithoutSlotsIsIgnored) {
    for (int n : {0, -1, -16}) {
        // Comparing the channel object, not just the counts, shows that the arrays were left alone
        // and not rebuilt at the same size.
        TChannelPtr music = mixer.channelArray[0];
        mixer.Initialize(n);
        EXPECT_EQ(mixer.totalChannels, 16) << n;
        EXPECT_EQ(mixer.channelArray.size(), 16u) << n;
        EXPECT_EQ(mixer.channelArray[0], music) << n;
    }
    EXPECT_EQ(g_DebugLog, "");
}

// ---------------------------------------------------------------------------
// Result codes.

TEST_F(MixerTest, ResultCodes) {
    struct Case {
        const char* what;
        std::function<int(Mixer&)> run;
        int expected;
    } cases[] = {
        {"music", [](Mixer& m) { return m.AddMusic(MakeSound()); }, kMixerOK},
        {"no music", [](Mixer& m) { return m.AddMusic(nullptr); }, kMusicNoSound},
        {"music without sample", [](Mixer& m) { return m.AddMusic(std::make_shared<Sound>()); }, kMusicNoSample},
        {"music while paused",
         [](Mixer& m) {
             m.Pause();
             return m.AddMusic(MakeSound());
         },
         kMixerOK},
        {"effect", [](Mixer& m) { return m.AddSound(MakeSound(), 0, nullptr); }, kMixerOK},
        {"no effect", [](Mixer& m) { return m.AddSound(nullptr, 0, nullptr); }, kSoundNoSound},
        {"no effect while paused",
         [](Mixer& m) {
             // A null sound is reported even while the mixer is paused, so that check comes before
             // the one for the pause.
             m.Pause();
             return m.AddSound(nullptr, 0, nullptr);
         },
         kSoundNoSound},
        {"effect while paused",
         [](Mixer& m) {
             m.Pause();
             return m.AddSound(MakeSound(), 0, nullptr);
         },
         kSoundPaused},
        {"no slot: every effect undisplaceable",
         [](Mixer& m) {
             // The priorities alternate between 999999999 and 1000000000, and neither can be
             // displaced, not even by a newcomer of 2000000000. The newcomer's own priority plays
             // no part.
             for (int i = 0; i < 15; ++i) m.AddSound(MakeSound(999999999 + (i % 2)), 0, nullptr);
             return m.AddSound(MakeSound(2000000000), 0, nullptr);
         },
         kSoundNoSlot},
        {"no effect slot at all",
         [](Mixer& m) {
             // With one slot there is only the music's, which effects do not get.
             m.Initialize(1);
             return m.AddSound(MakeSound(), 0, nullptr);
         },
         kSoundNoSlot},
        {"effect without sample", [](Mixer& m) { return m.AddSound(std::make_shared<Sound>(), 0, nullptr); },
         kSoundNoSample},
        {"source still playing an uninterruptable sound",
         [](Mixer& m) {
             SpritePtr source = MakeSource();
             m.AddSound(MakeSound(0, 0), 0, source);
             return m.AddSound(MakeSound(), 0, source);
         },
         kSoundSourceBusy},
    };
    for (const Case& c : cases) {
        // A new mixer for each case, because several of them leave it paused, full or with fewer
        // slots.
        Mixer m;
        m.Initialize(16);
        EXPECT_EQ(c.run(m), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Slot choice.

TEST_F(MixerTest, EffectsTakeTheFirstSlotWithNothingPlaying) {
    std::vector<SoundPtr> sounds = FillEffects({1, 1, 1});
    for (int slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(mixer.soundArray[slot], sounds[slot - 1]);
        // The duration goes from -1 to 0 as a slot is taken; slot 4 below, still untouched, keeps
        // -1.
        EXPECT_EQ(mixer.playDurationArray[slot], 0);
        EXPECT_TRUE(SlotPlaying(slot));
    }
    EXPECT_EQ(mixer.playDurationArray[4], -1);
    // Slot 2's sound finishes: the next effect goes there, before the free slot 4.
    SoundPtr shortSound = MakeSound(1, 0, 100);
    mixer.EndSound(2);
    ASSERT_EQ(mixer.AddSound(shortSound, 0, nullptr), 0);
    EXPECT_EQ(mixer.soundArray[2], shortSound);
    // 300 output frames outlast the 100-frame sound, so it finishes by itself without EndSound.
    // The slot still refers to it, and being silent is enough to make it available.
    Advance(300);
    EXPECT_FALSE(SlotPlaying(2));
    SoundPtr next = MakeSound();
    ASSERT_EQ(mixer.AddSound(next, 0, nullptr), 0);
    EXPECT_EQ(mixer.soundArray[2], next);
    // The music slot is never given to an effect.
    EXPECT_EQ(mixer.soundArray[0], nullptr);
}

TEST_F(MixerTest, AFullMixerDisplacesTheLowestPriorityLowestSlotFirst) {
    // In the first row slots 2 and 4 share the lowest priority, 3, and the lower slot goes. With
    // equal priorities throughout it is slot 1. In the last row slot 15, at 999999998, is the only
    // one below the limit from which sounds can no longer be displaced.
    struct Case {
        std::vector<int> priorities;  // slots 1 to 15
        int newPriority;
        int displacedSlot;
    } cases[] = {
        {{5, 3, 7, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 100, 2},
        {{5, 3, 7, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 0, 2},  // even when the newcomer matters less
        {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 5, 1},
        {{999999999, 999999999, 999999999, 999999999, 999999999, 999999999, 999999999, 999999999, 999999999, 999999999,
          999999999, 999999999, 999999999, 999999999, 999999998},
         0,
         15},
    };
    for (const Case& c : cases) {
        Mixer m;
        m.Initialize(16);
        std::vector<SoundPtr> old;
        for (int p : c.priorities) {
            old.push_back(MakeSound(p));
            ASSERT_EQ(m.AddSound(old.back(), 0, nullptr), 0);
        }
        SoundPtr newcomer = MakeSound(c.newPriority);
        ASSERT_EQ(m.AddSound(newcomer, 0, nullptr), 0);
        // The other fourteen slots are checked as well: they must keep their sound and still be
        // playing it.
        for (int slot = 1; slot <= 15; ++slot) {
            EXPECT_EQ(m.soundArray[slot], slot == c.displacedSlot ? newcomer : old[slot - 1]) << "slot " << slot;
            EXPECT_TRUE(ChannelPlaying(m.channelArray[slot])) << "slot " << slot;
        }
    }
}

TEST_F(MixerTest, ASourceGetsTheSlotOfItsLastSound) {
    SpritePtr source = MakeSource(), other = MakeSource();
    FillEffects({1, 1});
    // Slots 1 and 2 are taken, so the source's first sound lands in slot 3. Being interruptable it
    // may be cut by the next one from the same source, which then has to reuse slot 3 although
    // slot 4 is free.
    SoundPtr first = MakeSound(0, 1);
    ASSERT_EQ(mixer.AddSound(first, 0, source), 0);
    ASSERT_EQ(mixer.soundArray[3], first);
    EXPECT_EQ(mixer.sourceSpriteArray[3], source);

    // Interruptable: cut, and the new one starts in the same slot.
    SoundPtr second = MakeSound(0, 0);
    ASSERT_EQ(mixer.AddSound(second, 0, source), 0);
    EXPECT_EQ(mixer.soundArray[3], second);
    EXPECT_TRUE(SlotPlaying(3));

    // Not interruptable and still playing: refused, and it plays on.
    double before = ChannelPosition(mixer.channelArray[3]);
    Advance(100);
    EXPECT_EQ(mixer.AddSound(MakeSound(), 0, source), kSoundSourceBusy);
    EXPECT_EQ(mixer.soundArray[3], second);
    EXPECT_TRUE(SlotPlaying(3));
    // The position has moved on, so the refused call neither stopped the sound nor started it
    // again.
    EXPECT_GT(ChannelPosition(mixer.channelArray[3]), before);

    // Another source, or none, never takes the slot by source.
    SoundPtr fromOther = MakeSound(), fromNone = MakeSound();
    ASSERT_EQ(mixer.AddSound(fromOther, 0, other), 0);
    ASSERT_EQ(mixer.AddSound(fromNone, 0, nullptr), 0);
    EXPECT_EQ(mixer.soundArray[4], fromOther);
    EXPECT_EQ(mixer.soundArray[5], fromNone);
    EXPECT_EQ(mixer.sourceSpriteArray[5], nullptr);

    // Once its sound has finished, the source's slot is reused.
    mixer.EndSound(3);
    SoundPtr third = MakeSound(0, 0);
    ASSERT_EQ(mixer.AddSound(third, 0, source), 0);
    EXPECT_EQ(mixer.soundArray[3], third);
}

TEST_F(MixerTest, ASoundWithoutSampleTakesTheSlotAfterEndingItsSound) {
    SpritePtr source = MakeSource();
    SoundPtr playing = MakeSound(0, 1);
    ASSERT_EQ(mixer.AddSound(playing, 0, source), 0);
    auto silent = std::make_shared<Sound>();
    EXPECT_EQ(mixer.AddSound(silent, 0, source), kSoundNoSample);
    // The missing sample is noticed after the slot has been handed over: the old sound is ended
    // and the silent one is entered with its source. The result code reports a failure, but the
    // slot has changed.
    EXPECT_EQ(mixer.soundArray[1], silent);
    EXPECT_EQ(mixer.playDurationArray[1], 0);
    EXPECT_EQ(mixer.sourceSpriteArray[1], source);
    EXPECT_FALSE(SlotPlaying(1));
}

TEST_F(MixerTest, ASourcedSoundPostsAProgressNoteThatMayRaise) {
    // With one severity already on the list the note is just logged, and AddSound goes on to
    // return 0.
    g_errorseverity = {1};
    ASSERT_EQ(mixer.AddSound(MakeSound(), 0, MakeSource()), 0);
    EXPECT_EQ(g_DebugLog, " NOTE: Progress note (Sound Source Sprite exists: adding to mixer)\n");
    // AddSound has no handler of its own: a raising note reaches the caller's.
    g_errorcode.clear();
    // Once the three error lists are empty the same note raises, so code that adds sounds with a
    // source has to be ready for an exception.
    g_errorseverity.clear();
    g_errormessage.clear();
    EXPECT_ANY_THROW(mixer.AddSound(MakeSound(), 0, MakeSource()));
}

// ---------------------------------------------------------------------------
// Rates.

TEST_F(MixerTest, RatesFollowTheSoundAndTheMasterRate) {
    SoundPtr music = MakeSound();
    music->rate = 1.5f;
    ASSERT_EQ(mixer.AddMusic(music), 0);
    SoundPtr effect = MakeSound();
    effect->rate = 0.5f;
    ASSERT_EQ(mixer.AddSound(effect, 0, nullptr), 0);
    // absoluteRate keeps the sound's own rate without the master rate, so that a later RateAdjust
    // can work out the product afresh.
    EXPECT_EQ(mixer.absoluteRate[0], 1.5f);
    EXPECT_EQ(mixer.absoluteRate[1], 0.5f);

    // Channel rates become own rate times master rate: 1.5 * 2 = 3 for the music and 0.5 * 2 = 1
    // for the effect. A free slot counts as 1 and gets 2.
    mixer.RateAdjust(2.0f);
    EXPECT_EQ(mixer.masterRate, 2.0f);
    EXPECT_FLOAT_EQ(ChannelRate(mixer.channelArray[0]), 3.0f);
    EXPECT_FLOAT_EQ(ChannelRate(mixer.channelArray[1]), 1.0f);
    EXPECT_FLOAT_EQ(ChannelRate(mixer.channelArray[7]), 2.0f);  // free slots too
    // The override channel follows the music slot's rate, 1.5 * 2, not the rate of an override
    // sound.
    EXPECT_FLOAT_EQ(ChannelRate(mixer.musicOverrideChannel), 3.0f);

    // New effects start at the master rate; new music at its own until the next RateAdjust.
    SoundPtr later = MakeSound();
    later->rate = 0.75f;
    ASSERT_EQ(mixer.AddSound(later, 0, nullptr), 0);
    // 0.75 * 2 = 1.5 for the effect, while the same sound added as music below starts at a plain
    // 0.75.
    EXPECT_FLOAT_EQ(ChannelRate(mixer.channelArray[2]), 1.5f);
    ASSERT_EQ(mixer.AddMusic(later), 0);
    EXPECT_FLOAT_EQ(ChannelRate(mixer.channelArray[0]), 0.75f);
}

// ---------------------------------------------------------------------------
// Ending, pausing and resuming.

TEST_F(MixerTest, EndedSoundsStayEndedThroughPauseAndResume) {
    FillEffects({1, 1, 1});
    ASSERT_EQ(mixer.AddMusic(MakeSound()), 0);
    mixer.EndSound(2);
    EXPECT_EQ(mixer.playDurationArray[2], -1);
    EXPECT_FALSE(SlotPlaying(2));
    // Resume is tried without a Pause before it as well as after one. Either way it must pass over
    // a slot whose duration is -1, or an ended sound would come back.
    mixer.Resume();
    EXPECT_FALSE(SlotPlaying(2));
    mixer.Pause();
    mixer.Resume();
    EXPECT_FALSE(SlotPlaying(2));
    EXPECT_TRUE(SlotPlaying(1));
    EXPECT_TRUE(SlotPlaying(3));

    mixer.EndMusic();
    mixer.Resume();
    EXPECT_FALSE(SlotPlaying(0));
    EXPECT_EQ(mixer.MusicPlaying(), 0);
}

TEST_F(MixerTest, EndSoundOutsideTheSlotsIsIgnored) {
    FillEffects({1});
    // The last value is the smallest int, written as a subtraction because 2147483648 does not fit
    // an int before the minus sign is applied.
    for (int i : {-1, 16, 1000, -2147483647 - 1}) {
        EXPECT_EQ(mixer.EndSound(i), 0);
        EXPECT_TRUE(SlotPlaying(1));
        EXPECT_EQ(mixer.playDurationArray[1], 0);
    }
    EXPECT_EQ(g_DebugLog, "");
}

TEST_F(MixerTest, PauseHoldsEverythingAndResumeGoesOnWhereItWas) {
    ASSERT_EQ(mixer.AddMusic(MakeSound()), 0);
    FillEffects({1, 1});
    Advance(1000);
    mixer.Pause();
    EXPECT_EQ(mixer.masterPause, 1);
    for (int slot = 0; slot <= 2; ++slot) EXPECT_FALSE(SlotPlaying(slot)) << slot;
    EXPECT_EQ(mixer.MusicPlaying(), 0);
    // A paused channel counts as not playing but keeps its position. The same number has to be
    // read after 1000 more frames and again after Resume.
    double held = ChannelPosition(mixer.channelArray[1]);
    Advance(1000);
    EXPECT_EQ(ChannelPosition(mixer.channelArray[1]), held);
    EXPECT_EQ(mixer.AddSound(MakeSound(), 0, nullptr), kSoundPaused);
    // The refused effect was not queued: slot 3 is still free and does not start on Resume.
    EXPECT_EQ(mixer.playDurationArray[3], -1);

    mixer.Resume();
    EXPECT_EQ(mixer.masterPause, 0);
    for (int slot = 0; slot <= 2; ++slot) EXPECT_TRUE(SlotPlaying(slot)) << slot;
    EXPECT_EQ(mixer.MusicPlaying(), 1);
    EXPECT_EQ(ChannelPosition(mixer.channelArray[1]), held);
    EXPECT_EQ(mixer.AddSound(MakeSound(), 0, nullptr), 0);
}

// ---------------------------------------------------------------------------
// Music and its override.

TEST_F(MixerTest, AddMusicStartsOverAndCancelsAnOverride) {
    SoundPtr music = MakeSound();
    ASSERT_EQ(mixer.AddMusic(music), 0);
    Advance(2000);
    EXPECT_GT(ChannelPosition(mixer.channelArray[0]), 1000.0);
    // The same music again starts from its beginning.
    ASSERT_EQ(mixer.AddMusic(music), 0);
    EXPECT_EQ(ChannelPosition(mixer.channelArray[0]), 0.0);
    EXPECT_EQ(mixer.MusicPlaying(), 1);

    mixer.musicOverride = MakeSound();
    // Setting the duration asks for the override, and the next Update starts it and silences the
    // music. AddMusic then has to undo both, which is why the duration is expected back at -1, the
    // value for no override.
    mixer.musicOverrideDuration = 400;
    mixer.Update();
    EXPECT_EQ(mixer.MusicPlaying(), 0);
    SoundPtr next = MakeSound();
    ASSERT_EQ(mixer.AddMusic(next), 0);
    EXPECT_EQ(mixer.musicOverrideDuration, -1.0f);
    EXPECT_EQ(mixer.musicOverrideActive, 0);
    EXPECT_FALSE(ChannelPlaying(mixer.musicOverrideChannel));
    EXPECT_EQ(mixer.MusicPlaying(), 1);
    EXPECT_EQ(mixer.soundArray[0], next);
}

TEST_F(MixerTest, TheOverrideFadesOverItsLast200TicksAndHandsBack) {
    ASSERT_EQ(mixer.AddMusic(MakeSound(0, 0, 441000)), 0);
    Advance(500);
    mixer.musicOverride = MakeSound(0, 0, 441000);
    mixer.musicOverrideDuration = 400;

    mixer.Update();
    EXPECT_EQ(mixer.musicOverrideActive, 1);
    EXPECT_FALSE(SlotPlaying(0));
    EXPECT_EQ(mixer.MusicPlaying(), 0);
    EXPECT_TRUE(ChannelPlaying(mixer.musicOverrideChannel));
    // The music's place is taken down once the override has begun, and more frames are played
    // after that. It must be found at this same place when it returns.
    double musicAt = ChannelPosition(mixer.channelArray[0]);
    Advance(500);

    // The volume is the remaining time over 200 once less than 200 is left. After 200 updates 200
    // remain, still full volume; after 201 it is 199 / 200 = 0.995, after 300 it is 100 / 200 and
    // after 399 it is 1 / 200.
    struct Step {
        int updates;  // made so far
        float volume;
    } steps[] = {{1, 1.0f}, {200, 1.0f}, {201, 0.995f}, {300, 0.5f}, {399, 0.005f}};
    int done = 1;
    for (const Step& s : steps) {
        while (done < s.updates) {
            mixer.Update();
            ++done;
        }
        EXPECT_FLOAT_EQ(mixer.musicOverrideDuration, 400.0f - s.updates);
        EXPECT_NEAR(ChannelVolume(mixer.musicOverrideChannel), s.volume, 1e-6) << "after " << s.updates;
        EXPECT_TRUE(ChannelPlaying(mixer.musicOverrideChannel));
        EXPECT_FALSE(SlotPlaying(0));
    }

    mixer.Update();  // the 400th brings it to 0
    EXPECT_EQ(mixer.musicOverrideActive, 0);
    EXPECT_EQ(mixer.musicOverrideDuration, -1.0f);
    EXPECT_FALSE(ChannelPlaying(mixer.musicOverrideChannel));
    EXPECT_TRUE(SlotPlaying(0));
    EXPECT_EQ(ChannelPosition(mixer.channelArray[0]), musicAt);  // from where it stopped
    mixer.Update();                                              // idle again: nothing changes
    EXPECT_TRUE(SlotPlaying(0));
}

TEST_F(MixerTest, TheOverrideFollowsTheGameSpeed) {
    mixer.musicOverride = MakeSound();
    mixer.musicOverrideDuration = 400;
    // An Update takes off the game speed factor instead of 1: 400 - 2.5 = 397.5. The factor of 300
    // then leaves 97.5, inside the fade, for a volume of 0.4875.
    g_gameSpeedFactor = 2.5f;
    mixer.Update();
    EXPECT_FLOAT_EQ(mixer.musicOverrideDuration, 397.5f);
    g_gameSpeedFactor = 300.0f;
    mixer.Update();
    EXPECT_NEAR(ChannelVolume(mixer.musicOverrideChannel), 97.5f / 200.0f, 1e-6);
}

// The music paused for an override comes back at its end, also when there was no
// override sound to play.
TEST_F(MixerTest, TheMusicAlwaysComesBackWhenTheOverrideEnds) {
    struct Case {
        bool withSound;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        Mixer m;
        m.Initialize(16);
        ASSERT_EQ(m.AddMusic(MakeSound()), 0);
        if (c.withSound) m.musicOverride = MakeSound();
        // The first Update starts the override and already counts, so three calls go 2, 1, 0 and
        // the third hands back to the music.
        m.musicOverrideDuration = 3;
        m.Update();
        EXPECT_EQ(m.MusicPlaying(), 0) << c.withSound;
        EXPECT_EQ(ChannelPlaying(m.musicOverrideChannel), c.withSound);
        m.Update();
        m.Update();
        EXPECT_EQ(m.MusicPlaying(), 1) << c.withSound;
        EXPECT_FALSE(ChannelPlaying(m.musicOverrideChannel));
    }
}

TEST_F(MixerTest, PauseAndResumeDuringAnOverrideKeepTheMusicUnderIt) {
    ASSERT_EQ(mixer.AddMusic(MakeSound()), 0);
    mixer.musicOverride = MakeSound();
    mixer.musicOverrideDuration = 10;
    mixer.Update();
    mixer.Pause();
    EXPECT_FALSE(ChannelPlaying(mixer.musicOverrideChannel));
    mixer.Resume();
    EXPECT_TRUE(ChannelPlaying(mixer.musicOverrideChannel));
    // Resume looks at whether an override is active: it starts that channel again and leaves the
    // music stopped beneath it.
    EXPECT_FALSE(SlotPlaying(0));
    EXPECT_EQ(mixer.MusicPlaying(), 0);

    // An override that runs out while the mixer is paused leaves the music to Resume.
    mixer.Pause();
    // 9 ticks remain, so a factor of 100 ends the override in a single Update. The duration runs
    // down during a pause too.
    g_gameSpeedFactor = 100.0f;
    mixer.Update();
    EXPECT_EQ(mixer.musicOverrideDuration, -1.0f);
    // The end of the override would normally restart the music. The mixer is paused here, so that
    // is put off until Resume, which finds no override and starts slot 0.
    EXPECT_FALSE(SlotPlaying(0));
    mixer.Resume();
    EXPECT_TRUE(SlotPlaying(0));
    EXPECT_FALSE(ChannelPlaying(mixer.musicOverrideChannel));
}

TEST_F(MixerTest, EndMusicSilencesTheMusicAndTheOverride) {
    ASSERT_EQ(mixer.AddMusic(MakeSound()), 0);
    SoundPtr override = MakeSound();
    mixer.musicOverride = override;
    mixer.musicOverrideDuration = 100;
    mixer.Update();
    mixer.EndMusic();
    EXPECT_EQ(mixer.musicOverrideDuration, -1.0f);
    EXPECT_EQ(mixer.musicOverrideActive, 0);
    // The override sound stays set after EndMusic. It is the duration of -1 that keeps Update and
    // Resume from starting it again.
    EXPECT_EQ(mixer.musicOverride, override);
    EXPECT_EQ(ChannelVolume(mixer.channelArray[0]), 0.0f);
    EXPECT_EQ(ChannelVolume(mixer.musicOverrideChannel), 0.0f);
    mixer.Resume();
    EXPECT_FALSE(SlotPlaying(0));
    EXPECT_FALSE(ChannelPlaying(mixer.musicOverrideChannel));
    mixer.Update();  // nothing left to run
    EXPECT_FALSE(ChannelPlaying(mixer.musicOverrideChannel));
}

// ---------------------------------------------------------------------------
// A mixer that was never initialised logs misuse instead of crashing.

TEST_F(MixerTest, AnUninitialisedMixerRefusesQuietly) {
    // Without Initialize there are no slots and no channels, so the calls have nothing to index.
    // They return their ordinary codes, no slot from AddSound and 0 from the others.
    Mixer bare;
    EXPECT_EQ(bare.AddSound(MakeSound(), 0, nullptr), kSoundNoSlot);
    // An override is left waiting so that Update takes its working path and not the idle one.
    bare.musicOverrideDuration = 5;
    bare.musicOverride = MakeSound();
    EXPECT_EQ(bare.Update(), 0);
    EXPECT_EQ(bare.EndSound(0), 0);
    EXPECT_EQ(bare.MusicPlaying(), 0);
    EXPECT_EQ(bare.Pause(), 0);
    EXPECT_EQ(bare.Resume(), 0);
    // The slot access in MusicPlaying is checked, and the bad index goes to the log under the
    // method's name. The search looks for this one entry, as other calls may log as well.
    EXPECT_NE(g_DebugLog.find("mixer:Mixer.MusicPlaying() " + std::string(kBadIndexMessage)), std::string::npos);
}

// ---------------------------------------------------------------------------
// Start-up.

using MixerStartUp = GameTest;

TEST_F(MixerStartUp, InitMixerMakesTheMasterMixerOnce) {
    // The data directory is moved into the scratch folder before InitMixer runs, so files it looks
    // for or writes there stay apart from the user's own. The final 1 overwrites a value that is
    // already set.
    setenv("XDG_DATA_HOME", ScratchPath().c_str(), 1);
    g_debugLogQuiet = 1;
    // The capture keeps what InitMixer may print out of the test output; the text itself is
    // dropped.
    testing::internal::CaptureStdout();
    g_MasterMixer = nullptr;
    InitMixer();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(g_MasterMixer, nullptr);
    EXPECT_EQ(g_MasterMixer->totalChannels, 16);
    EXPECT_NE(g_MasterMixer->musicOverrideChannel, nullptr);
    MixerPtr first = g_MasterMixer;
    // The second call must find the mixer there and leave it alone: a new one would drop the
    // sounds that the first is holding.
    InitMixer();
    EXPECT_EQ(g_MasterMixer, first);
    g_MasterMixer = nullptr;
}

}  // namespace
