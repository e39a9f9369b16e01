// Runs the MIDI fuzz target on random inputs of random length, from a fixed seed so that a
// failure repeats: where libFuzzer is not at hand this is the fuzz test, and it runs under
// every sanitizer build.
//
//   midi_fuzz_random [INPUTS [SEED]]
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 3000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 6u;
    std::mt19937 random(seed);
    std::vector<std::uint8_t> input;
    for (long n = 0; n < inputs; ++n) {
        // Mostly short inputs, now and then a long one.
        const std::size_t size = random() % 8 == 0 ? random() % 4096 : random() % 64;
        input.resize(size);
        // Bytes of every kind, and runs of status-like and data-like bytes.
        const int flavour = static_cast<int>(random() % 3);
        for (std::uint8_t& byte : input) {
            const auto r = static_cast<std::uint8_t>(random());
            byte = flavour == 0 ? r : flavour == 1 ? static_cast<std::uint8_t>(0x80 | r) : r & 0x7F;
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("midi_fuzz_random: %ld inputs from seed %u\n", inputs, seed);
    return 0;
}
