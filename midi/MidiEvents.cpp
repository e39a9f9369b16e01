#include "MidiEvents.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "FernModel.h"
#include "FernOwner.h"
#include "Messages.h"
#include "MidiClock.h"
#include "MidiState.h"

namespace {

constexpr unsigned char SYSEX_START = 0xF0;
constexpr unsigned char SYSEX_END = 0xF7;
constexpr std::uint32_t CONTROL_CHANGE = 0xB0;
constexpr std::uint32_t PROGRAM_CHANGE = 0xC0;

ControlChangeTaker& Taker() {
    static ControlChangeTaker taker;
    return taker;
}

ProgramChangeTaker& ProgramTaker() {
    static ProgramChangeTaker taker;
    return taker;
}

bool ModelHasStartValues() {
    const CMatrix& a4 = FernModel::A4;
    return a4.m != nullptr && a4.rows > 0 && a4.cols > 0;
}

// A product that leaves the doubles (an infinity, or a NaN from one) is not applied: the cell
// keeps its last finite value, which a saved file can hold and give back.
void ScaleA4ByControllerChange(double value) {
    double& cell = FernModel::A4.m[0][0];
    const double scaled = ((value - MidiState::lastControllerValue) / 100.0) * cell;
    if (std::isfinite(scaled)) {
        cell = scaled;
        return;
    }
    ShowStatusNotice(QStringLiteral("Le contrôleur MIDI porterait A4[0][0] au-delà des nombres "
                                    "que vandrel sait représenter : ce changement n'est pas "
                                    "appliqué et la valeur reste %1. Tournez le bouton plus "
                                    "lentement ou ajustez le coefficient dans « Paramètres ».")
                         .arg(cell, 0, 'g', 17));
}

}  // namespace

std::optional<std::uint32_t> PackShortMessage(const unsigned char* bytes, std::size_t count) {
    if (count == 0 || bytes[0] == SYSEX_START || bytes[0] == SYSEX_END) {
        return std::nullopt;
    }
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < count && i < 3; ++i) {
        word |= std::uint32_t{bytes[i]} << (8 * i);
    }
    return word;
}

void MidiInCallback(std::uint32_t instance, std::uint32_t param1, std::uint32_t param2) {
    MidiInCallbackAt(instance, param1, param2,
                     std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count());
}

void MidiInCallbackAt(std::uint32_t instance, std::uint32_t param1, std::uint32_t param2,
                      std::int64_t arrivalNs) {
    using namespace MidiState;
    midiInstance = instance;
    midiParam1 = param1;
    midiParam2 = param2;
    midiStatus = static_cast<std::int32_t>(param1 & 0xFFu);
    midiData1 = static_cast<std::int32_t>((param1 >> 8) & 0xFFu);
    // 24 ticks a quarter note: each would cost a regeneration.
    if (MidiClock::IsClockMessage(midiStatus)) {
        MidiClock::Instance().Receive(midiStatus, arrivalNs);
        return;
    }
    const ControlChangeTaker& taker = Taker();
    if (taker && (param1 & 0xF0u) == CONTROL_CHANGE &&
        taker(static_cast<int>(param1 & 0x0Fu) + 1, static_cast<int>((param1 >> 8) & 0xFFu),
              static_cast<int>((param1 >> 16) & 0xFFu))) {
        return;
    }
    const ProgramChangeTaker& programTaker = ProgramTaker();
    if (programTaker && (param1 & 0xF0u) == PROGRAM_CHANGE &&
        programTaker(static_cast<int>(param1 & 0x0Fu) + 1,
                     static_cast<int>((param1 >> 8) & 0xFFu))) {
        return;
    }
    HandleMidiMessage(midiStatus, static_cast<std::int32_t>(param1));
}

void SetControlChangeTaker(ControlChangeTaker taker) {
    Taker() = std::move(taker);
}

void SetProgramChangeTaker(ProgramChangeTaker taker) {
    ProgramTaker() = std::move(taker);
}

void HandleMidiMessage(std::int32_t status, std::int32_t word) {
    if (!ModelHasStartValues()) {
        return;
    }
    FernOwner& owner = FernOwner::Instance();
    if (status != CONTROL_CHANGE_CHANNEL_1) {
        owner.Regenerate(Redraw::Erase);
        return;
    }
    // A knob's gesture is one undo step: its messages in a row, with no pause between them.
    const int controller = (word >> 8) & 0xFF;
    const std::string name = "le contrôleur MIDI " + std::to_string(controller);
    owner.Change({name, "midi-cc-1-" + std::to_string(controller), Redraw::Erase, false}, [word] {
        const double value = word >> 16;
        ScaleA4ByControllerChange(value);
        MidiState::lastControllerValue = value;
    });
}

void ApplyControllerValue(std::int32_t /*ignored*/, std::int32_t value) {
    if (!ModelHasStartValues()) {
        return;
    }
    FernOwner::Instance().Change({"le contrôleur MIDI", {}, Redraw::None, false},
                                 [value] { ScaleA4ByControllerChange(value); });
}

std::vector<MidiStatusLine> MidiStatusLines() {
    using namespace MidiState;
    std::vector<MidiStatusLine> lines;
    auto add = [&lines](const char* format, auto value) {
        MidiStatusLine line{10 + 15 * static_cast<int>(lines.size()), {}};
        std::snprintf(line.text.data(), line.text.size(), format, value);
        lines.push_back(line);
    };
    add("note:%X", static_cast<unsigned>(midiStatus));
    add("note2:%X", static_cast<unsigned>(midiData1));
    add("VELOCITE:%X", static_cast<unsigned>(static_cast<std::int32_t>(midiParam1) >> 16));
    add("dwinstance:%X", static_cast<unsigned>(midiInstance));
    add("note HEXA :%8X", static_cast<unsigned>(midiParam1));
    add("note2 HEXA :%8X", static_cast<unsigned>(midiParam2));
    add("CANAL :%8d", static_cast<int>(midiDeviceIndex));
    if (midiStatus == CHANNEL_PRESSURE_CHANNEL_1) {
        add("pression:%8X", static_cast<unsigned>(midiData1));
    }
    return lines;
}
