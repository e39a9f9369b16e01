// MIDI clock: the tempo from the ticks' times, the beats after Start, Stop and Continue, and
// clock messages on their way through the input: never a control change, never the channel-1
// rule, never a regeneration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "FernModel.h"
#include "MidiClock.h"
#include "MidiEvents.h"
#include "MidiRouter.h"
#include "MidiState.h"
#include "Program.h"

namespace {

constexpr std::int64_t SECOND_NS = 1'000'000'000;

// The time of tick `i` at `bpm`, from `startNs`, rounded to the nanosecond as a real input
// stamps it.
std::int64_t TickTime(double bpm, int i, std::int64_t startNs = SECOND_NS) {
    return startNs + std::llround(i * 60e9 / (bpm * MidiClock::TICKS_PER_BEAT));
}

}  // namespace

TEST(MidiClockTest, TempoFromTheLastTicks) {
    struct Case {
        double bpm;
        int ticks;
    };
    // One beat of ticks, and three beats so that the oldest leave the estimate.
    for (const Case c : {Case{120, 25}, Case{87, 25}, Case{120, 73}, Case{87, 73}}) {
        SCOPED_TRACE(c.bpm);
        SCOPED_TRACE(c.ticks);
        MidiClock clock;
        for (int i = 0; i < c.ticks; ++i) {
            clock.Receive(MidiClock::TICK, TickTime(c.bpm, i));
        }
        const std::int64_t now = TickTime(c.bpm, c.ticks - 1);
        ASSERT_TRUE(clock.Tempo(now).has_value());
        EXPECT_NEAR(*clock.Tempo(now), c.bpm, 1e-6);
        EXPECT_NEAR(*clock.BeatNs(now), 60e9 / c.bpm, 1);
    }
}

TEST(MidiClockTest, TheTempoFollowsAChangeWithinABeatAndGoesWithSilence) {
    MidiClock clock;
    std::int64_t t = SECOND_NS;
    EXPECT_FALSE(clock.Tempo(t).has_value());
    clock.Receive(MidiClock::TICK, t);
    EXPECT_FALSE(clock.Tempo(t).has_value()) << "one tick gives no tempo";
    for (int i = 0; i < 48; ++i) {
        t += std::llround(60e9 / (120 * 24));
        clock.Receive(MidiClock::TICK, t);
    }
    for (int i = 0; i < 24; ++i) {
        t += std::llround(60e9 / (90 * 24));
        clock.Receive(MidiClock::TICK, t);
    }
    EXPECT_NEAR(*clock.Tempo(t), 90, 1e-3);
    EXPECT_TRUE(clock.Tempo(t + MidiClock::SILENCE_NS - 1).has_value());
    EXPECT_FALSE(clock.Tempo(t + MidiClock::SILENCE_NS).has_value());
    // After the silence the ticks start over: the old ones say nothing of the new tempo.
    t += 3 * SECOND_NS;
    clock.Receive(MidiClock::TICK, t);
    EXPECT_FALSE(clock.Tempo(t).has_value());
    clock.Receive(MidiClock::TICK, t + std::llround(60e9 / (140 * 24)));
    EXPECT_NEAR(*clock.Tempo(t), 140, 1e-3);
}

TEST(MidiClockTest, BeatsBeginAtStartAndEvery24TicksWhileRunning) {
    MidiClock clock;
    std::vector<int> beatTicks;
    int tick = 0;
    clock.SetBeatListener([&](std::int64_t) { beatTicks.push_back(tick); });
    const auto ticks = [&](int count) {
        for (int i = 0; i < count; ++i) {
            clock.Receive(MidiClock::TICK, TickTime(120, tick));
            ++tick;
        }
    };
    ticks(10);  // no Start: the first tick heard begins a beat
    clock.Receive(MidiClock::START, TickTime(120, tick));
    ticks(50);  // beats at ticks 10, 34, 58
    clock.Receive(MidiClock::STOP, TickTime(120, tick));
    ticks(30);  // stopped: no beat, though the tempo goes on
    clock.Receive(MidiClock::CONTINUE, TickTime(120, tick));
    ticks(30);  // the beat resumes where it stopped: 2 ticks into it, so the next at tick 112
    EXPECT_EQ(beatTicks, (std::vector<int>{0, 10, 34, 58, 112}));
    EXPECT_NEAR(*clock.Tempo(TickTime(120, tick - 1)), 120, 1e-6);
}

class MidiClockInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        FernModel::scale = 50.0;
        InitFern();
        FernModel::pointCount = 2000;
        MidiState::lastControllerValue = 0.0;
    }
    void TearDown() override { InitFern(); }

    Program program;
    MidiRouter& midi = program.Midi();
};

TEST_F(MidiClockInputTest, ClockMessagesAreNeitherControlChangesNorRegenerations) {
    int taken = 0;
    midi.SetControlChangeTaker([&](int, int, int) {
        ++taken;
        return false;
    });
    midi.MidiInCallback(0, 0xB0 | 7 << 8 | 64 << 16, 0);
    ASSERT_EQ(taken, 1);
    const double cell = FernModel::A4.m[0][0];
    const std::uint32_t generator = FernModel::fernRandom.state;
    for (int i = 0; i < 24; ++i) {
        // A status byte with data bits set as a faulty sender might: still the clock.
        midi.MidiInCallbackAt(0, MidiClock::TICK | 0xB0 << 8, 0, TickTime(120, i));
    }
    for (unsigned status : {MidiClock::START, MidiClock::CONTINUE, MidiClock::STOP}) {
        midi.MidiInCallback(0, status, 0);
    }
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(FernModel::A4.m[0][0], cell);
    EXPECT_EQ(MidiState::lastControllerValue, 64.0);
    EXPECT_EQ(FernModel::fernRandom.state, generator) << "a clock message regenerated the fern";
    EXPECT_NEAR(*program.Clock().Tempo(TickTime(120, 23)), 120, 1e-6);
}

TEST_F(MidiClockInputTest, ProgramChangesGoToTheirTakerOnTheirChannel) {
    std::vector<std::pair<int, int>> programs;
    midi.SetProgramChangeTaker([&](int channel, int program) {
        programs.emplace_back(channel, program);
        return channel == 3;
    });
    const std::uint32_t generator = FernModel::fernRandom.state;
    midi.MidiInCallback(0, 0xC2 | 5 << 8, 0);
    EXPECT_EQ(FernModel::fernRandom.state, generator) << "a taken program change regenerated";
    midi.MidiInCallback(0, 0xC0 | 127 << 8, 0);
    EXPECT_NE(FernModel::fernRandom.state, generator) << "one not taken goes on as before";
    EXPECT_EQ(programs, (std::vector<std::pair<int, int>>{{3, 5}, {1, 127}}));
}
