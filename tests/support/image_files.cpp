// Image files in memory for the tests, made by the tests' own stb_image_write: its one compilation in the
// tests, static like the module's so that neither reaches the other's settings.
#include "tests/support/image_files.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// The encoders may deliver one file in several calls, so each chunk is appended to the string that
// context points to; assigning would keep only the last one.
void AppendToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

} // namespace

// rgba must hold width * height * 4 bytes, rows packed without padding; the size is not checked
// here.
std::string EncodeImage(TImageKind kind, int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string file;
    int written = 0;
    switch (kind) {
    case TImageKind::kPng:
        // Only the PNG writer takes a row stride, in bytes: 2 pixels make 8.
        written = stbi_write_png_to_func(AppendToString, &file, width, height, 4, rgba.data(), width * 4);
        break;
    case TImageKind::kBmp:
        written = stbi_write_bmp_to_func(AppendToString, &file, width, height, 4, rgba.data());
        break;
    case TImageKind::kTga:
        written = stbi_write_tga_to_func(AppendToString, &file, width, height, 4, rgba.data());
        break;
    case TImageKind::kJpeg:
        written = stbi_write_jpg_to_func(AppendToString, &file, width, height, 4, rgba.data(), 95);
        break;
    }
    // Non-fatal, so the caller still gets the string, even when the encoder failed.
    EXPECT_NE(written, 0);
    return file;
}

std::string SmallImage(TImageKind kind, std::uint8_t seed) {
    const auto s = seed;
    // The casts wrap modulo 256: seed 5 gives 205 and 125, while from 56 on 200 + s starts again
    // at 0.
    return EncodeImage(kind, 2, 2,
                       {std::uint8_t(200 + s), 10, 10, 255, 10, std::uint8_t(200 + s), 10, 255, 10, 10,
                        std::uint8_t(200 + s), 255, std::uint8_t(120 + s), 120, 120, 255});
}
