// The module's only ways into stb_image and stb_image_write, whose functions are static in stb_impl.cpp.
#pragma once

#include <cstdint>

// Decodes an image file in memory to 8-bit RGBA; null when stb refuses it (unknown, truncated, or above
// 16384 pixels on a side) and for an image with a side of 0. The block comes from malloc and goes back
// through free.
[[nodiscard]] std::uint8_t* StbDecodeRgba(const std::uint8_t* bytes, int count, int* width, int* height);

// stb_image_write's callback: it hands the file over as (context, bytes, count).
using TStbWriteCallback = void (*)(void* context, void* bytes, int count);

// Encodes pixels as PNG with stb's default settings and delivers the file to `callback`; non-zero on
// success. The caller checks the sizes: stb computes them in int.
[[nodiscard]] int StbWritePng(TStbWriteCallback callback, void* context, int width, int height,
                              int components, const void* pixels, int stride);
