#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// MIDI clock as a sequencer or a drum machine sends it: 24 ticks (0xF8) a quarter note, Start
// (0xFA), Continue (0xFB) and Stop (0xFC). The clock gives the tempo from the last ticks and
// says when a beat begins. Times are nanoseconds of the steady clock. Main thread.
class MidiClock {
public:
    static constexpr int TICKS_PER_BEAT = 24;
    // Without a tick for this long, there is no clock: no tempo, and the next tick starts over.
    static constexpr std::int64_t SILENCE_NS = 2'000'000'000;

    static constexpr unsigned char TICK = 0xF8;
    static constexpr unsigned char START = 0xFA;
    static constexpr unsigned char CONTINUE = 0xFB;
    static constexpr unsigned char STOP = 0xFC;

    // True for the four messages above.
    static bool IsClockMessage(int status);

    // One clock message at `timeNs`; other statuses are ignored.
    void Receive(int status, std::int64_t timeNs);

    // Quarter notes a minute over the last TICKS_PER_BEAT ticks (the ticks there are, at
    // first); nothing before two ticks or after SILENCE_NS without one.
    std::optional<double> Tempo(std::int64_t nowNs) const;
    // The length of a quarter note at the current tempo, in nanoseconds.
    std::optional<double> BeatNs(std::int64_t nowNs) const;

    // Called at the first tick of each beat: the first tick after Start, then every 24th while
    // the clock runs (from the first tick heard when no Start came). Stop holds the beats until
    // Continue; the tempo goes on from the ticks.
    void SetBeatListener(std::function<void(std::int64_t timeNs)> listener);

    // Forgets every tick: no tempo, the beats counted from the next tick.
    void Reset();

private:
    // Tick times, the last TICKS_PER_BEAT + 1 of them, oldest first from `first_`.
    std::array<std::int64_t, TICKS_PER_BEAT + 1> ticks_{};
    std::size_t count_ = 0;
    std::size_t first_ = 0;
    std::int64_t phase_ = 0;  // ticks into the current beat
    bool stopped_ = false;
    std::function<void(std::int64_t)> beatListener_;
};
