#pragma once

#include <string>

#include "DensityTone.h"

// How an OpenEXR picture holds its channels: half floats (16 bits) or floats (32 bits).
enum class ExrPrecision { Half, Float };

// The OpenEXR file of a picture, in memory: channels R, G and B of `precision`, scan lines,
// lossless ZIP compression. Each value is the picture's, clamped to 0 .. 1 (0 for NaN); in half
// floats it is the nearest one whose rounding to 8 bits (floor(v * 255 + 0.5)) gives the same
// byte as the value's, so that the file and the 8-bit picture agree. Empty, with the reason in
// `error` (in English, from the library), when it cannot be written.
std::string EncodeExr(const LinearPicture& picture, ExrPrecision precision,
                      std::string* error = nullptr);

// A channel's value as the deeper pictures take it: within 0 .. 1, NaN as 0.
float PictureChannel(float value);
// Its byte in the 8-bit picture: floor(value * 255 + 0.5).
int PictureChannelByte(float value);
