/*
 * Sorts each incoming MIDI message and acts on it. It first records the message's fields in
 * MidiState, then sends clock messages to the MidiClock. Control and program changes can be
 * claimed by optional takers. Anything else regenerates the fern, or rescales A4[0][0] through the
 * owner's Change.
 */
#include "MidiRouter.h"

#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "FernModel.h"
#include "FernOwner.h"
#include "MidiClock.h"
#include "MidiEvents.h"
#include "MidiState.h"

namespace {

constexpr std::uint32_t CONTROL_CHANGE = 0xB0;
constexpr std::uint32_t PROGRAM_CHANGE = 0xC0;

// ScaleA4ByControllerChange reads A4.m[0][0], so nothing is routed until A4 has storage and at
// least one row and column.
bool ModelHasStartValues() {
    const CMatrix& a4 = FernModel::A4;
    return a4.m != nullptr && a4.rows > 0 && a4.cols > 0;
}

}  // namespace

MidiRouter::MidiRouter(FernOwner& owner, MidiClock& clock,
                       std::function<void(const QString&)> notice)
    : owner_(owner), clock_(clock), notice_(std::move(notice)) {}

void MidiRouter::ScaleA4ByControllerChange(double value) {
    double& cell = FernModel::A4.m[0][0];
    // Scales the cell by the move since the last controller value, in hundredths: with cell 2.0,
    // last 40 and value 50, the cell becomes (10/100)×2.0 = 0.2.
    const double scaled = ((value - MidiState::lastControllerValue) / 100.0) * cell;
    // An infinite or NaN result leaves the cell as it was and only tells the status bar.
    if (std::isfinite(scaled)) {
        cell = scaled;
        return;
    }
    if (notice_) {
        notice_(QStringLiteral("Le contrôleur MIDI porterait A4[0][0] au-delà des nombres "
                               "que vandrel sait représenter : ce changement n'est pas "
                               "appliqué et la valeur reste %1. Tournez le bouton plus "
                               "lentement ou ajustez le coefficient dans « Paramètres ».")
                    .arg(cell, 0, 'g', 17));
    }
}

void MidiRouter::MidiInCallback(std::uint32_t instance, std::uint32_t param1,
                                std::uint32_t param2) {
    MidiInCallbackAt(instance, param1, param2,
                     std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count());
}

// The word packs status in bits 0–7, the first data byte in 8–15 and the second from 16: 0x3F07B2
// is status 0xB2, channel 3, controller 7, value 63.
void MidiRouter::MidiInCallbackAt(std::uint32_t instance, std::uint32_t param1,
                                  std::uint32_t param2, std::int64_t arrivalNs) {
    using namespace MidiState;
    midiInstance = instance;
    midiParam1 = param1;
    midiParam2 = param2;
    midiStatus = static_cast<std::int32_t>(param1 & 0xFFu);
    midiData1 = static_cast<std::int32_t>((param1 >> 8) & 0xFFu);
    // 24 ticks a quarter note: each would cost a regeneration.
    if (MidiClock::IsClockMessage(midiStatus)) {
        clock_.Receive(midiStatus, arrivalNs);
        return;
    }
    // A taker gets the channel counted from 1; returning true consumes the message.
    if (controlChangeTaker_ && (param1 & 0xF0u) == CONTROL_CHANGE &&
        controlChangeTaker_(static_cast<int>(param1 & 0x0Fu) + 1,
                            static_cast<int>((param1 >> 8) & 0xFFu),
                            static_cast<int>((param1 >> 16) & 0xFFu))) {
        return;
    }
    if (programChangeTaker_ && (param1 & 0xF0u) == PROGRAM_CHANGE &&
        programChangeTaker_(static_cast<int>(param1 & 0x0Fu) + 1,
                            static_cast<int>((param1 >> 8) & 0xFFu))) {
        return;
    }
    HandleMidiMessage(midiStatus, static_cast<std::int32_t>(param1));
}

// The queue's elapsed milliseconds arrive as param2, and the instance is always 0.
MidiMessageQueue::Deliver MidiRouter::Delivery() {
    return [this](std::uint32_t word, std::uint32_t elapsedMs, std::int64_t arrivalNs) {
        MidiInCallbackAt(0, word, elapsedMs, arrivalNs);
    };
}

void MidiRouter::SetControlChangeTaker(ControlChangeTaker taker) {
    controlChangeTaker_ = std::move(taker);
}

void MidiRouter::SetProgramChangeTaker(ProgramChangeTaker taker) {
    programChangeTaker_ = std::move(taker);
}

void MidiRouter::HandleMidiMessage(std::int32_t status, std::int32_t word) {
    if (!ModelHasStartValues()) {
        return;
    }
    // Every status other than a control change on channel 1 just redraws with an erase.
    if (status != CONTROL_CHANGE_CHANNEL_1) {
        owner_.Regenerate(Redraw::Erase);
        return;
    }
    // A knob's gesture is one undo step: its messages in a row, with no pause between them.
    const int controller = (word >> 8) & 0xFF;
    const std::string name = "le contrôleur MIDI " + std::to_string(controller);
    // The gesture key holds the controller number, so messages from different knobs do not merge.
    owner_.Change({StepKind::MidiController,
                   name,
                   {GestureKind::MidiController, 1, controller},
                   Redraw::Erase,
                   false},
                  [this, word] {
                      const double value = word >> 16;
                      ScaleA4ByControllerChange(value);
                      // Stored after the scaling, so the next message scales by the difference
                      // from this value.
                      MidiState::lastControllerValue = value;
                  });
}

void MidiRouter::ApplyControllerValue(std::int32_t /*ignored*/, std::int32_t value) {
    if (!ModelHasStartValues()) {
        return;
    }
    // Unlike HandleMidiMessage, this leaves lastControllerValue unchanged and asks for no redraw.
    owner_.Change({StepKind::MidiController, "le contrôleur MIDI", {}, Redraw::None, false},
                  [this, value] { ScaleA4ByControllerChange(value); });
}
