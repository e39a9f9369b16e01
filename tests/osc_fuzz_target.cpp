// Arbitrary bytes as one OSC datagram: decoded, each command checked against what the addresses
// allow, then received as from the listening thread and applied on this one through the fern's
// owner. A packet that asks nothing leaves the figure as it was, and no packet leaves a number
// of the figure that is not finite.
#include <QCoreApplication>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FernFile.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "OscInput.h"
#include "OscListener.h"
#include "OscMessages.h"

namespace {

// A small table keeps each run quick; applying a command does the same work whatever its size.
constexpr int FUZZ_POINT_COUNT = 500;

OscInput& Input() {
    static int argc = 1;
    static char name[] = "osc_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool started = [] {
        FernOwner::Instance().Start();
        return true;
    }();
    static OscInput input;
    (void)started;
    return input;
}

bool Allowed(const OscCommand& command) {
    if (!std::isfinite(command.value)) {
        return false;
    }
    switch (command.kind) {
        case OscCommand::Kind::Cell:
            return command.map >= 0 && command.map < MAX_MAPS && command.column >= 0 &&
                   command.column < OSC_CELL_COLUMNS;
        case OscCommand::Kind::Preset:
            return command.value == std::floor(command.value) && command.value >= 0 &&
                   command.value < OSC_PRESET_SLOTS;
        case OscCommand::Kind::Morph:
            return command.value >= 0 && command.value <= MAX_OSC_MORPH_SECONDS;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OscInput& input = Input();
    InitFern();
    FernModel::pointCount = FUZZ_POINT_COUNT;
    FernOwner::Instance().ClearHistory();
    const FernFigure before = CaptureFern();

    OscDecoded decoded;
    DecodeOscPacket(data, size, decoded);
    for (const OscCommand& command : decoded.commands) {
        if (!Allowed(command)) {
            __builtin_trap();
        }
    }

    OscListener& listener = input.Listener();
    listener.Receive(data, size);
    for (int round = 0; round < 1000 && listener.Pending() > 0; ++round) {
        QCoreApplication::sendPostedEvents(&listener);
    }
    QCoreApplication::sendPostedEvents(&listener);
    if (listener.Pending() > 0) {
        __builtin_trap();
    }
    FernFigure after = CaptureFern();
    // Without a window the view has no scale yet: the maps and bounds are what is checked.
    after.view.reset();
    if (!CanBeWritten(after) || (decoded.commands.empty() && !SameMaps(before, after))) {
        __builtin_trap();
    }
    return 0;
}
