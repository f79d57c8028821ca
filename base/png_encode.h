// PNG encoding of raw RGBA and RGB pixels into a block in memory, through stb_image_write.
#pragma once

#include <cstdint>

inline constexpr int kPngEncoded = 0;
inline constexpr int kPngRefused = -1;

// The growing output block that stb_image_write's callback fills.
struct TPngBuffer {
    std::uint8_t* data;    // malloc'd; the PNG bytes written so far
    std::int32_t used;     // bytes written
    std::int32_t capacity; // size of the block
    bool failed;           // a block could not be had; data is then null and every later piece is ignored
};

// Gives the buffer a 1024-byte block with nothing used; false (and the flag set) when it cannot.
[[nodiscard]] bool InitPngBuffer(TPngBuffer& buffer);

// Appends count bytes. When they do not fit, the capacity grows by count, and by 1024 more for a count
// below 1024. A failed realloc, or a used count or capacity past INT_MAX, frees the block and sets the
// flag. A count of 0 or less appends nothing.
void AppendPngBytes(TPngBuffer& buffer, const void* bytes, int count);

// Encode width x height pixels (4 or 3 bytes each, rows top first, no padding) as a PNG file. On success
// (kPngEncoded) *png is a malloc'd block, possibly larger than *png_size, that the caller frees with
// free. kPngRefused, with the outputs untouched and no pixel read, for sizes of 0 or less, for images
// whose filtered data ((width * components + 1) * height) exceed 2^29 bytes, and for null arguments.
[[nodiscard]] int EncodeRgbaPng(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                std::uint8_t** png, std::int32_t* png_size);
[[nodiscard]] int EncodeRgbPng(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                               std::uint8_t** png, std::int32_t* png_size);
