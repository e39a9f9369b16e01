// Arbitrary bytes as OSC datagrams: the bytes themselves, and the bytes after one of vandrel's
// addresses (chosen by the first byte) as a message's type tags and arguments, so that liblo's
// reading of arguments is reached though libFuzzer cannot see into liblo's checks. Each packet
// is decoded, each command checked against what the addresses allow, then received as from the
// listening thread and applied on this one through the fern's owner. A packet that asks nothing
// leaves the figure as it was, and no packet leaves a number of the figure that is not finite.
#include <QCoreApplication>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FernFile.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "ModelFigure.h"
#include "OscInput.h"
#include "OscListener.h"
#include "OscMessages.h"

namespace {

// A small table keeps each run quick; applying a command does the same work whatever its size.
constexpr int FUZZ_POINT_COUNT = 500;

// The fuzzer's owner, started at its first input and kept for the run.
FernOwner& Owner() {
    static FernOwner owner;
    static const bool started = [] {
        owner.Start();
        return true;
    }();
    (void)started;
    return owner;
}

OscInput& Input() {
    static int argc = 1;
    static char name[] = "osc_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static OscInput input(Owner());
    return input;
}

constexpr std::string_view ADDRESSES[] = {
    "/vandrel/map/1/a", "/vandrel/map/4/p", "/vandrel/map/9/f",
    "/vandrel/map/0/b", "/vandrel/preset",  "/vandrel/morph",
};

// The address, ended and padded to four bytes as OSC strings are, then `rest`.
std::vector<std::uint8_t> AfterAddress(std::string_view address, const std::uint8_t* rest,
                                       std::size_t size) {
    std::vector<std::uint8_t> packet(address.begin(), address.end());
    packet.resize((address.size() / 4 + 1) * 4, 0);
    packet.insert(packet.end(), rest, rest + size);
    return packet;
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

// One packet through the whole path; traps on what must not happen.
void Check(OscInput& input, const std::uint8_t* data, std::size_t size) {
    SetStartFern();
    FernModel::pointCount = FUZZ_POINT_COUNT;
    GenerateFern();
    Owner().ClearHistory();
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OscInput& input = Input();
    Check(input, data, size);
    if (size > 0) {
        const std::string_view address = ADDRESSES[data[0] % std::size(ADDRESSES)];
        const std::vector<std::uint8_t> message = AfterAddress(address, data + 1, size - 1);
        Check(input, message.data(), message.size());
    }
    return 0;
}
