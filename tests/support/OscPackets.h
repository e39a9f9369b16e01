#pragma once

// OSC packets for the tests, made by liblo as a sender makes them, and bundles made by hand.
#include <lo/lo.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// One argument: its OSC type and its value.
struct OscArg {
    OscArg(char type, double number = 0, std::string text = {})
        : type(type), number(number), text(std::move(text)) {}

    char type;
    double number;
    std::string text;
};

// A test number as an integer argument: NaN as 0, anything beyond the type's range at its end,
// so that the fuzz inputs' infinities make packets rather than undefined conversions.
template <typename Integer>
Integer SaturatedInteger(double number) {
    if (!(number == number)) {
        return 0;
    }
    constexpr auto low = std::numeric_limits<Integer>::min();
    constexpr auto high = std::numeric_limits<Integer>::max();
    if (number <= static_cast<double>(low)) {
        return low;
    }
    if (number >= static_cast<double>(high)) {
        return high;
    }
    return static_cast<Integer>(number);
}

inline std::vector<std::uint8_t> OscPacket(const char* path, const std::vector<OscArg>& args) {
    lo_message message = lo_message_new();
    for (const OscArg& arg : args) {
        switch (arg.type) {
            case 'f':
                lo_message_add_float(message, static_cast<float>(arg.number));
                break;
            case 'd':
                lo_message_add_double(message, arg.number);
                break;
            case 'i':
                lo_message_add_int32(message, SaturatedInteger<std::int32_t>(arg.number));
                break;
            case 'h':
                lo_message_add_int64(message, SaturatedInteger<std::int64_t>(arg.number));
                break;
            case 's':
                lo_message_add_string(message, arg.text.c_str());
                break;
            case 'T':
                lo_message_add_true(message);
                break;
            default:
                break;
        }
    }
    std::vector<std::uint8_t> bytes(lo_message_length(message, path));
    std::size_t size = bytes.size();
    lo_message_serialise(message, path, bytes.data(), &size);
    lo_message_free(message);
    bytes.resize(size);
    return bytes;
}

// A bundle to run at once (time tag 1) of the given elements.
inline std::vector<std::uint8_t> OscBundle(const std::vector<std::vector<std::uint8_t>>& elements) {
    std::vector<std::uint8_t> bytes = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0,
                                       0,   0,   0,   0,   0,   0,   0,   1};
    for (const std::vector<std::uint8_t>& element : elements) {
        const auto size = static_cast<std::uint32_t>(element.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(size >> shift));
        }
        bytes.insert(bytes.end(), element.begin(), element.end());
    }
    return bytes;
}
