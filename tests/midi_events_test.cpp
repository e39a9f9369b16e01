/*
 * Feeds packed messages to a Program's MIDI handler and checks the results. A control change on
 * channel 1 multiplies A4[0][0] by the change of value over 100, and every handled message
 * regenerates the point table and asks for an erasing redraw. A product that would overflow is
 * refused with a notice, and raw fields are recorded in MidiState for the status readout. The
 * fixture restores the start values and routes the owner's redraw news to an InvalidateProbe, so
 * redraws can be counted.
 */
#include <gtest/gtest.h>

#include <QString>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FernModel.h"
#include "FernOwner.h"
#include "InvalidateProbe.h"
#include "Messages.h"
#include "MidiEvents.h"
#include "MidiState.h"
#include "Program.h"
#include "ViewWindow.h"

using namespace FernModel;

namespace {

struct Message {
    int status;
    int data1;
    int data2;
};

// Packs bytes the way PackShortMessage does, with the status in the low byte: {0xB0, 7, 64} gives
// 0x4007B0.
std::uint32_t Word(const Message& m) {
    return static_cast<std::uint32_t>(m.status | m.data1 << 8 | m.data2 << 16);
}

// The generator's state after `regenerations` more full tables from `state`.
std::uint32_t AfterRegenerations(std::uint32_t state, int regenerations) {
    FernRandom random{state};
    // Each regeneration draws POINT_COUNT numbers, so a copy of the generator is stepped that many
    // times per regeneration.
    for (long i = 0; i < long{regenerations} * POINT_COUNT; ++i) {
        random.Next();
    }
    return random.state;
}

// The model with its start values, a fresh controller value and a probe as the view.
class MidiEventsTest : public ::testing::Test {
protected:
    // Table tests call SetUp again for each case, so the previous observer is removed before a new
    // one is added; otherwise the probe would count every redraw once per added observer.
    void SetUp() override {
        scale = 50.0;
        InitFern();
        MidiState::lastControllerValue = 0.0;
        // The tests of a table of cases start each case afresh with SetUp.
        program.Owner().RemoveObserver(observer);
        observer = program.Owner().AddObserver([this](const FernNews& news) {
            // Only news that asks for a redraw reaches the probe, and Redraw::Erase sets its erase
            // flag.
            if (news.redraw != Redraw::None) {
                InvalidateRect(&probe, news.redraw == Redraw::Erase);
            }
        });
    }
    void TearDown() override {
        program.Owner().RemoveObserver(observer);
        // History is cleared so that the undo steps of one test do not reach the next.
        program.Owner().ClearHistory();
        InitFern();
    }

    Program program;
    int observer = 0;
    InvalidateProbe probe;
};

TEST_F(MidiEventsTest, ControlChangesOnChannelOneScaleTheCellByTheValuesChange) {
    struct Case {
        const char* name;
        std::vector<Message> messages;
        double a4;
        double lastValue;
    };
    // The cell starts at 0.85 and the last value at 0. A value of 64 multiplies by (64 - 0) / 100
    // = 0.64, giving 0.544, and 65 after it multiplies by 0.01, giving 0.00544. A repeated value
    // multiplies by 0, and the cell then stays 0. Only status 0xB0 acts, whatever the controller
    // number.
    const Case cases[] = {
        {"first CC 64 from the start values", {{0xB0, 7, 64}}, 0.544, 64},
        {"then 65 multiplies by 0.01", {{0xB0, 7, 64}, {0xB0, 7, 65}}, 0.00544, 65},
        {"then 63 multiplies by -0.01", {{0xB0, 7, 64}, {0xB0, 7, 63}}, -0.00544, 63},
        {"any controller number acts alike", {{0xB0, 74, 64}}, 0.544, 64},
        {"equal values give 0, which stays",
         {{0xB0, 7, 64}, {0xB0, 7, 64}, {0xB0, 7, 10}, {0xB0, 7, 120}},
         0.0,
         120},
        {"a note changes nothing", {{0x90, 60, 100}}, 0.85, 0},
        {"a pitch bend changes nothing", {{0xE0, 0, 64}}, 0.85, 0},
        {"CC on channel 2 changes nothing", {{0xB1, 7, 64}}, 0.85, 0},
        {"a note between two CCs leaves the previous value",
         {{0xB0, 7, 64}, {0x90, 60, 1}, {0xB0, 7, 65}},
         0.00544,
         65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // SetUp does not touch the probe, so its counts are reset for each case.
        probe.invalidations = probe.erasing = 0;
        const std::uint32_t before = fernRandom.state;
        for (const Message& m : c.messages) {
            program.Midi().MidiInCallback(0, Word(m), 0);
        }
        EXPECT_DOUBLE_EQ(A4.m[0][0], c.a4);
        EXPECT_EQ(MidiState::lastControllerValue, c.lastValue);
        // Every message, whatever its status, regenerates once and repaints with erasing.
        const int n = static_cast<int>(c.messages.size());
        EXPECT_EQ(fernRandom.state, AfterRegenerations(before, n));
        EXPECT_EQ(probe.invalidations, n);
        EXPECT_EQ(probe.erasing, n);
        // The rest of the map is never touched.
        EXPECT_EQ(A4.m[0][1], 0.04);
        EXPECT_EQ(A4.m[1][0], -0.04);
        EXPECT_EQ(A4.m[1][1], 0.85);
    }
}

// Control changes alternating 0 and 127 multiply the cell by 1.27 and -1.27 in turn; a product
// that would leave the doubles is not applied, the message is otherwise handled as usual, and
// the status bar says why. Finite products follow the rule exactly, however large.
TEST_F(MidiEventsTest, AChangeThatWouldOverflowKeepsTheLastFiniteValue) {
    std::vector<QString> notices;
    program.Notices().Connect([&](const QString& text) { notices.push_back(text); });
    // Near the largest double, 100 after 0 multiplies by 1 and 0 after 100 multiplies by -1; both
    // products are finite, so no notice appears. Then 127 after 0 is refused, but the last value
    // still becomes 127.
    A4.m[0][0] = 1.5e308;
    program.Midi().MidiInCallback(0, Word({0xB0, 7, 100}), 0);
    EXPECT_EQ(A4.m[0][0], 1.5e308);  // factor 1, finite
    EXPECT_TRUE(notices.empty());
    program.Midi().MidiInCallback(0, Word({0xB0, 7, 0}), 0);
    EXPECT_EQ(A4.m[0][0], -1.5e308);
    program.Midi().MidiInCallback(0, Word({0xB0, 7, 127}), 0);
    EXPECT_EQ(A4.m[0][0], -1.5e308);  // -1.905e308 is beyond the doubles
    EXPECT_EQ(MidiState::lastControllerValue, 127);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("n'est pas appliqué")));

    A4.m[0][0] = 1e300;
    MidiState::lastControllerValue = 0;
    double expected = 1e300;
    for (int i = 0; i < 200; ++i) {
        const int value = i % 2 == 0 ? 127 : 0;
        // Mirrors the handler's rule, where an infinite product leaves the expected value
        // unchanged; at 1.27 per step, 1e300 grows past 1e307 and from then on overflowing steps
        // are skipped.
        const double next = ((value - MidiState::lastControllerValue) / 100.0) * expected;
        expected = std::isfinite(next) ? next : expected;
        program.Midi().MidiInCallback(0, Word({0xB0, 7, value}), 0);
    }
    EXPECT_TRUE(std::isfinite(A4.m[0][0]));
    EXPECT_EQ(A4.m[0][0], expected);
    EXPECT_GT(std::abs(A4.m[0][0]), 1e307);
    // Connecting an empty function drops the lambda, which refers to the local vector.
    program.Notices().Connect({});
}

TEST_F(MidiEventsTest, EveryMessageIsRecordedWithItsStatusAndFirstDataByte) {
    struct Case {
        std::uint32_t param1;
        std::uint32_t param2;
        std::int32_t status;
        std::int32_t data1;
    };
    // Status is the low byte of param1 and data1 the next byte; param1 and param2 are kept raw.
    // None of these messages is a control change on channel 1 (0xB3 is channel 4), so the cell
    // keeps 0.85.
    const Case cases[] = {
        {0x00403C90, 5, 0x90, 0x3C},   // note on
        {0x000055D0, 17, 0xD0, 0x55},  // channel pressure, two bytes
        {0x000000F8, 1000, 0xF8, 0},   // timing clock, one byte
        {0x007F01B3, 0xFFFFFFFF, 0xB3, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param1);
        program.Midi().MidiInCallback(0, c.param1, c.param2);
        EXPECT_EQ(MidiState::midiInstance, 0u);
        EXPECT_EQ(MidiState::midiParam1, c.param1);
        EXPECT_EQ(MidiState::midiParam2, c.param2);
        EXPECT_EQ(MidiState::midiStatus, c.status);
        EXPECT_EQ(MidiState::midiData1, c.data1);
    }
    EXPECT_EQ(A4.m[0][0], 0.85);
}

TEST_F(MidiEventsTest, BeforeTheStartValuesAMessageIsOnlyRecorded) {
    // With no map, as before the start values exist, the message is only recorded: the cell, last
    // value, generator, point table and probe are left alone.
    A4.Resize(0, 0);
    const std::uint32_t before = fernRandom.state;
    const PixelPoint first = PointTable[0];
    program.Midi().MidiInCallback(0, Word({0xB0, 7, 64}), 42);
    EXPECT_EQ(MidiState::midiParam1, Word({0xB0, 7, 64}));
    EXPECT_EQ(MidiState::midiParam2, 42u);
    EXPECT_EQ(MidiState::midiStatus, 0xB0);
    EXPECT_EQ(MidiState::midiData1, 7);
    EXPECT_EQ(A4.m, nullptr);
    EXPECT_EQ(MidiState::lastControllerValue, 0.0);
    EXPECT_EQ(fernRandom.state, before);
    EXPECT_EQ(PointTable[0], first);
    EXPECT_EQ(probe.invalidations, 0);
}

TEST_F(MidiEventsTest, AKnobsGestureIsOneUndoStepThatGivesBackTheStartPicture) {
    FernOwner& owner = program.Owner();
    std::int64_t now = 0;
    owner.SetClock([&now] { return now; });
    // The start fern as the program draws it first.
    fernRandom = FernRandom{};
    owner.Start();
    const std::vector<PixelPoint> start(PointTable, PointTable + POINT_COUNT);
    // Four changes 30 ms apart on the owner's clock make a single undo step, named after
    // controller 7. The note that comes after GESTURE_PAUSE_MS adds no step, so one undo empties
    // the history and restores both the cell and the table.
    for (int value : {64, 70, 90, 100}) {
        now += 30;
        program.Midi().MidiInCallback(0, Word({0xB0, 7, value}), 0);
    }
    now += FernOwner::GESTURE_PAUSE_MS;
    program.Midi().MidiInCallback(0, Word({0x90, 60, 1}), 0);  // regenerates, changes nothing
    EXPECT_NE(A4.m[0][0], 0.85);
    EXPECT_EQ(owner.UndoName(), "le contrôleur MIDI 7");
    owner.Undo();
    EXPECT_FALSE(owner.CanUndo());
    EXPECT_EQ(A4.m[0][0], 0.85);
    EXPECT_TRUE(std::vector<PixelPoint>(PointTable, PointTable + POINT_COUNT) == start);
    owner.SetClock({});
}

TEST_F(MidiEventsTest, ApplyControllerValueRegeneratesButKeepsNoValueAndPaintsNothing) {
    const std::uint32_t before = fernRandom.state;
    // The last value is not kept and stays 0, so each call multiplies by 0.64, giving 0.85 × 0.64
    // × 0.64, whether the first argument is 99 or -1. Both calls regenerate, neither asks for a
    // redraw, and with no map nothing happens.
    program.Midi().ApplyControllerValue(99, 64);
    program.Midi().ApplyControllerValue(-1, 64);
    EXPECT_DOUBLE_EQ(A4.m[0][0], 0.85 * 0.64 * 0.64);
    EXPECT_EQ(MidiState::lastControllerValue, 0.0);
    EXPECT_EQ(fernRandom.state, AfterRegenerations(before, 2));
    EXPECT_EQ(probe.invalidations, 0);

    A4.Resize(0, 0);
    program.Midi().ApplyControllerValue(0, 64);
    EXPECT_EQ(A4.m, nullptr);
}

TEST(PackShortMessageTest, PacksUpToThreeBytesAndRefusesSystemExclusive) {
    struct Case {
        std::vector<unsigned char> bytes;
        bool delivered;
        std::uint32_t word;
    };
    // Up to three bytes are packed, status first, into the low byte; a fourth byte is ignored, and
    // data bytes with no status are packed as they are. Empty input, a message from 0xF0 and a
    // lone 0xF7 give nothing.
    const Case cases[] = {
        {{0xB0, 0x07, 0x40}, true, 0x004007B0},
        {{0xD0, 0x55}, true, 0x000055D0},
        {{0xF8}, true, 0x000000F8},
        {{0x90, 0x3C, 0x40, 0x99}, true, 0x00403C90},
        {{0x40, 0x41}, true, 0x00004140},
        {{}, false, 0},
        {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, false, 0},
        {{0xF7}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto word = PackShortMessage(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(word.has_value(), c.delivered);
        if (word) {
            EXPECT_EQ(*word, c.word);
        }
    }
}

std::vector<std::pair<int, std::string>> StatusLines() {
    std::vector<std::pair<int, std::string>> lines;
    for (const MidiStatusLine& line : MidiStatusLines()) {
        // The text is read up to its first NUL, so the unused tail of its buffer is left out.
        lines.emplace_back(line.y, line.text.data());
    }
    return lines;
}

// Each case is a sequence of events as a sender delivers them, and the whole messages that
// come out of the input.
TEST(RunningStatusTest, DataMessagesTakeTheLastChannelStatus) {
    using Bytes = std::vector<unsigned char>;
    struct Case {
        const char* name;
        std::vector<Bytes> events;
        std::vector<Bytes> delivered;
    };
    // The last channel status is reused for data-only events of one or two bytes. Real-time bytes
    // from 0xF8 come out alone, ahead of the message they interrupt, and keep running status, but
    // a stray data byte after one is dropped. A system common message such as 0xF2 ends running
    // status.
    const Case cases[] = {
        {"complete messages pass as they are",
         {{0xB0, 7, 80}, {0x90, 60, 64}},
         {{0xB0, 7, 80}, {0x90, 60, 64}}},
        {"a data pair after a control change is another control change",
         {{0xB0, 7, 80}, {7, 81}, {7, 82}},
         {{0xB0, 7, 80}, {0xB0, 7, 81}, {0xB0, 7, 82}}},
        {"a single data byte takes the status too", {{0xC0, 5}, {6}}, {{0xC0, 5}, {0xC0, 6}}},
        {"data with no status before it is dropped", {{7, 81}, {0xB3, 1, 2}}, {{0xB3, 1, 2}}},
        {"a real-time message keeps running status",
         {{0xB0, 7, 80}, {0xF8}, {7, 81}},
         {{0xB0, 7, 80}, {0xF8}, {0xB0, 7, 81}}},
        {"a system common message ends it",
         {{0xB0, 7, 80}, {0xF2, 1, 2}, {7, 81}},
         {{0xB0, 7, 80}, {0xF2, 1, 2}}},
        {"an empty event is nothing", {{}, {0xB0, 1, 2}}, {{0xB0, 1, 2}}},
        {"a clock tick inside a message comes first, the message whole after it",
         {{0xB0, 7, 0xF8, 80}, {0xC0, 0xFA, 5}},
         {{0xF8}, {0xB0, 7, 80}, {0xFA}, {0xC0, 5}}},
        {"a real-time event with a stray data byte is the real-time message alone",
         {{0xB0, 7, 80}, {0xF8, 0}, {7, 82}},
         {{0xB0, 7, 80}, {0xF8}, {0xB0, 7, 82}}},
        {"real-time bytes inside running status data",
         {{0x90, 60, 64}, {0xF8, 61, 0xFE, 65}},
         {{0x90, 60, 64}, {0xF8}, {0xFE}, {0x90, 61, 65}}},
        {"an event of real-time bytes only", {{0xF8, 0xF8}}, {{0xF8}, {0xF8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh RunningStatus, so no status carries over from the one before.
        RunningStatus running;
        std::vector<Bytes> delivered;
        for (const Bytes& event : c.events) {
            running.Deliver(event.data(), event.size(),
                            [&](const unsigned char* bytes, std::size_t count) {
                                delivered.emplace_back(bytes, bytes + count);
                            });
        }
        EXPECT_EQ(delivered, c.delivered);
    }
}

TEST_F(MidiEventsTest, StatusReadoutShowsTheLastMessage) {
    MidiState::midiDeviceIndex = 3;
    // Lines step by 15 from y 10: status, data1, data2 as velocity, instance, both params in hex,
    // and CANAL, which shows midiDeviceIndex; it is set to 3 here and reset to 0 at the end.
    program.Midi().MidiInCallback(0, 0x00403C90, 0x1234);
    const std::vector<std::pair<int, std::string>> note = {
        {10, "note:90"},
        {25, "note2:3C"},
        {40, "VELOCITE:40"},
        {55, "dwinstance:0"},
        {70, "note HEXA :  403C90"},
        {85, "note2 HEXA :    1234"},
        {100, "CANAL :       3"},
    };
    EXPECT_EQ(StatusLines(), note);

    // Channel pressure adds its line; the velocity word is shifted with its sign.
    program.Midi().MidiInCallback(0, 0x800055D0, 7);
    const auto pressure = StatusLines();
    ASSERT_EQ(pressure.size(), 8u);
    EXPECT_EQ(pressure[2].second, "VELOCITE:FFFF8000");
    EXPECT_EQ(pressure[7], std::make_pair(115, std::string("pression:      55")));
    MidiState::midiDeviceIndex = 0;
}

}  // namespace
