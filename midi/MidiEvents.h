#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

inline constexpr std::int32_t CONTROL_CHANGE_CHANNEL_1 = 0xB0;
inline constexpr std::int32_t CHANNEL_PRESSURE_CHANNEL_1 = 0xD0;

// Packs a short message as the first message word: status in bits 0-7, first data byte in
// 8-15, second in 16-23, missing bytes 0, bytes past the third ignored. An empty message and
// system exclusive (0xF0 ... 0xF7) give nothing.
std::optional<std::uint32_t> PackShortMessage(const unsigned char* bytes, std::size_t count);

// Running status: a sender may leave out a status byte that repeats the one before, and then
// a message of data bytes only arrives. The input keeps the last channel status and puts it
// back in front; a data message with no status before it is dropped. System common messages
// end running status, real-time messages leave it. A real-time byte (0xF8 to 0xFF, the clock
// among them) may come in the middle of another message: it is delivered first, on its own,
// and the message around it goes on as if it were not there; data bytes left too few for a
// message are dropped.
class RunningStatus {
public:
    // Calls post(bytes, count) with each whole message, or nothing when it is dropped.
    template <typename Post>
    void Deliver(const unsigned char* bytes, std::size_t count, Post&& post) {
        std::size_t realTime = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] >= REAL_TIME_FIRST) {
                ++realTime;
            }
        }
        if (realTime == 0 || (count == 1 && realTime == 1)) {
            DeliverWhole(bytes, count, post);
            return;
        }
        std::vector<unsigned char> rest;
        rest.reserve(count - realTime);
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes[i] >= REAL_TIME_FIRST) {
                post(bytes + i, std::size_t{1});
            } else {
                rest.push_back(bytes[i]);
            }
        }
        // Data bytes left around real-time ones that are too few for the running status are
        // what was left of a message, not a message: [F8 00] is a clock tick and nothing more.
        if (!rest.empty() && rest[0] < 0x80 && rest.size() < DataBytes(status_)) {
            return;
        }
        DeliverWhole(rest.data(), rest.size(), post);
    }

private:
    static constexpr unsigned char REAL_TIME_FIRST = 0xF8;

    // The data bytes a channel message of this status carries.
    static std::size_t DataBytes(unsigned char status) {
        const unsigned char kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    }

    template <typename Post>
    void DeliverWhole(const unsigned char* bytes, std::size_t count, Post&& post) {
        if (count == 0) {
            return;
        }
        if (bytes[0] < 0x80) {
            if (status_ == 0) {
                return;
            }
            const std::array<unsigned char, 3> whole = {
                status_, bytes[0], count > 1 ? bytes[1] : static_cast<unsigned char>(0)};
            post(whole.data(), count > 1 ? std::size_t{3} : std::size_t{2});
            return;
        }
        if (bytes[0] < 0xF0) {
            status_ = bytes[0];
        } else if (bytes[0] < REAL_TIME_FIRST) {
            status_ = 0;
        }
        post(bytes, count);
    }

    unsigned char status_ = 0;
};

// The readout of the last message, line by line.
struct MidiStatusLine {
    int y;
    std::array<char, 64> text;
};
std::vector<MidiStatusLine> MidiStatusLines();
