#pragma once

#include <cstdint>

// The classic C-library linear congruential generator: draws from 0 to 32767, starting from
// state 1. glibc's rand() reaches 2^31 - 1 and follows another sequence, so the fern keeps
// its own generator; every start of the program then draws the same picture.
struct FernRandom {
    static constexpr int MAX = 32767;

    std::uint32_t state = 1;

    int Next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
};
