// Arbitrary bytes into the MIDI path: cut into messages of any length, each decoded, queued
// from the input side and handled on this thread, and also handed straight to the handler as
// raw words; port names from the same bytes go through the device search.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FernModel.h"
#include "FernOwner.h"
#include "MidiClock.h"
#include "MidiDevices.h"
#include "MidiEvents.h"
#include "MidiQueue.h"
#include "MidiRouter.h"
#include "MidiState.h"
#include "RtMidiCallback.h"

namespace {

// A small table keeps each run quick; the handler does the same work whatever its size.
constexpr int FUZZ_POINT_COUNT = 500;

// The fuzzer's objects, made at its first input and kept for the run.
struct FuzzedMidi {
    FernOwner owner;
    MidiClock clock;
    MidiRouter router{owner, clock, {}};
    MidiMessageQueue queue{
        [this](std::uint32_t word, std::uint32_t elapsedMs, std::int64_t arrivalNs) {
            router.MidiInCallbackAt(0, word, elapsedMs, arrivalNs);
        }};
};

FuzzedMidi& Midi() {
    static int argc = 1;
    static char name[] = "midi_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FuzzedMidi midi;
    return midi;
}

std::int32_t Int32At(const std::uint8_t* data) {
    std::uint32_t word = 0;
    std::memcpy(&word, data, sizeof word);
    return static_cast<std::int32_t>(word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedMidi& midi = Midi();
    MidiMessageQueue& queue = midi.queue;
    InitFern();
    FernModel::pointCount = FUZZ_POINT_COUNT;
    MidiState::lastControllerValue = 0.0;

    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < size) {
        const std::size_t length = std::min<std::size_t>(data[i] % 9, size - i - 1);
        const std::uint8_t* message = data + i + 1;
        std::vector<unsigned char> bytes(message, message + length);
        OnRtMidiMessage(0.0, &bytes, &queue);
        if (const auto word = PackShortMessage(bytes.data(), bytes.size())) {
            midi.router.MidiInCallback(0, *word, static_cast<std::uint32_t>(i));
        }
        if (length >= 8) {
            midi.router.HandleMidiMessage(Int32At(message), Int32At(message + 4));
            midi.router.ApplyControllerValue(0, Int32At(message + 4));
        }
        names.emplace_back(reinterpret_cast<const char*>(message), length);
        i += 1 + length;
    }
    for (int round = 0; round < 100000 && queue.Pending() > 0; ++round) {
        QCoreApplication::sendPostedEvents(&queue);
    }
    if (queue.Pending() > 0) {
        __builtin_trap();
    }
    const std::vector<MidiStatusLine> lines = MidiStatusLines();
    for (const MidiStatusLine& line : lines) {
        if (std::strlen(line.text.data()) >= line.text.size()) {
            __builtin_trap();
        }
    }
    std::vector<std::string> products;
    for (const std::string& name : names) {
        products.push_back(ProductName(MidiSystem::Alsa, name));
        products.push_back(ProductName(MidiSystem::Jack, name));
    }
    const std::string wanted = names.empty() ? std::string(MIDI_DEVICE_NAME) : names.front();
    const std::int32_t index = SearchMidiDevices(products, wanted);
    if (index < 0 || static_cast<std::uint32_t>(index) > MidiState::midiDeviceCount) {
        __builtin_trap();
    }
    return 0;
}
