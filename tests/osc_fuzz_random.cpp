// Runs the OSC fuzz target on random packets from a fixed seed, so that a failure repeats:
// where libFuzzer is not at hand this is the fuzz test, and it runs under every sanitizer build.
// Most inputs are real messages and bundles (vandrel's addresses, all argument types, values
// at and beyond their ends) with a few bytes changed or cut off, so that the decoding gets past
// the first check; the rest are bytes of any kind.
//
//   osc_fuzz_random [INPUTS [SEED]]
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "OscPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> RandomMessage(std::mt19937& random) {
    static const char* const ADDRESSES[] = {
        "/vandrel/map/1/a",  "/vandrel/map/4/p",
        "/vandrel/map/32/f", "/vandrel/map/33/b",
        "/vandrel/map/0/c",  "/vandrel/preset",
        "/vandrel/morph",    "/vandrel",
        "/vandrel/map/*/a",  "/",
    };
    static const double NUMBERS[] = {0,
                                     0.5,
                                     -1,
                                     100,
                                     101,
                                     127,
                                     128,
                                     1e300,
                                     -1e300,
                                     3600,
                                     3601,
                                     1e9,
                                     -0.0,
                                     2.5,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::denorm_min(),
                                     std::numeric_limits<double>::max()};
    static const char TYPES[] = {'f', 'f', 'f', 'd', 'i', 'h', 's', 'T'};
    std::vector<OscArg> args;
    const int count = random() % 5 == 0 ? static_cast<int>(random() % 4) : 1;
    for (int i = 0; i < count; ++i) {
        args.push_back({TYPES[random() % sizeof TYPES],
                        NUMBERS[random() % (sizeof NUMBERS / sizeof NUMBERS[0])],
                        std::string(random() % 9, 'x')});
    }
    return OscPacket(ADDRESSES[random() % (sizeof ADDRESSES / sizeof ADDRESSES[0])], args);
}

std::vector<std::uint8_t> RandomPacket(std::mt19937& random, int depth = 0) {
    if (depth < 10 && random() % 4 == 0) {
        std::vector<std::vector<std::uint8_t>> elements(random() % 4);
        for (auto& element : elements) {
            element = RandomPacket(random, depth + 1);
        }
        return OscBundle(elements);
    }
    return RandomMessage(random);
}

}  // namespace

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 3000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 6u;
    std::mt19937 random(seed);
    for (long n = 0; n < inputs; ++n) {
        std::vector<std::uint8_t> input;
        if (random() % 5 == 0) {
            input.resize(random() % 8 == 0 ? random() % 4096 : random() % 64);
            for (std::uint8_t& byte : input) {
                byte = static_cast<std::uint8_t>(random());
            }
        } else {
            input = RandomPacket(random);
            // A few bytes changed, and now and then the end cut off.
            const int changes = static_cast<int>(random() % 4);
            for (int i = 0; i < changes && !input.empty(); ++i) {
                input[random() % input.size()] = static_cast<std::uint8_t>(random());
            }
            if (random() % 4 == 0 && !input.empty()) {
                input.resize(random() % input.size());
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("osc_fuzz_random: %ld inputs from seed %u\n", inputs, seed);
    return 0;
}
