// Fuzz target: whole image files in memory to RGBA, through stb_image and the DDS decoder.
#include "fuzz/fuzz_input.h"

#include "base/image_decode.h"

// The target's own copy of stb_image, only to read image sizes before the module decodes.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#include <climits>
#include <cstdlib>

namespace {

// stb fills the whole declared image even from a file that holds none of it (a 200-byte TGA can ask for
// 16384 x 16384 pixels), which takes seconds and a gigabyte; such sizes are left out, so that the time
// goes to the decoders' memory errors.
constexpr long long kMaxPixels = 4 * 1024 * 1024;

// The sides a JPEG file's first frame header gives, found by a plain search (stb's own header reader is
// not called on JPEG files: it holds a fault that the module guards against).
bool JpegSides(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    for (std::size_t i = 2; i + 9 <= size; ++i) {
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xC2) {
            height = data[i + 5] << 8 | data[i + 6];
            width = data[i + 7] << 8 | data[i + 8];
            return true;
        }
    }
    return false;
}

// The first two numbers of a PNM header, by a plain reading that stops at 9 digits (stb's own header
// reader overflows on longer ones, which the module guards against).
bool PnmSides(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    std::size_t at = 2;
    int sides[2] = {};
    for (int& side : sides) {
        while (at < size && (data[at] == ' ' || (data[at] >= '\t' && data[at] <= '\r')))
            ++at;
        for (int digits = 0; at < size && digits < 9 && data[at] >= '0' && data[at] <= '9'; ++at, ++digits)
            side = side * 10 + (data[at] - '0');
    }
    width = sides[0];
    height = sides[1];
    return true;
}

bool IsTooLarge(const std::uint8_t* data, std::size_t size) {
    int width = 0;
    int height = 0;
    int channels = 0;
    bool known = false;
    // stb takes fill bytes before the start marker too.
    std::size_t fill = 0;
    while (fill < size && data[fill] == 0xFF)
        ++fill;
    if (fill >= 1 && fill < size && data[fill] == 0xD8)
        known = JpegSides(data, size, width, height);
    else if (size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6'))
        known = PnmSides(data, size, width, height);
    else
        known = stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) != 0;
    return known && static_cast<long long>(width) * height > kMaxPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > INT_MAX || IsTooLarge(data, size))
        return 0;
    constexpr std::int32_t kUntouched = -7;
    std::int32_t width = kUntouched;
    std::int32_t height = kUntouched;
    std::uint8_t* pixels = nullptr;
    if (DecodeImageToRgba(data, static_cast<std::uint32_t>(size), &width, &height, &pixels) ==
        kImageDecoded) {
        FUZZ_CHECK(pixels != nullptr);
        FUZZ_CHECK(width >= 1 && width <= 16384 && height >= 1 && height <= 16384);
        // The buffer holds width x height RGBA pixels: its last byte is there.
        volatile std::uint8_t sink = pixels[std::size_t(width) * std::size_t(height) * 4 - 1];
        (void)sink;
        std::free(pixels);
    } else {
        FUZZ_CHECK(width == kUntouched && height == kUntouched && pixels == nullptr);
    }
    return 0;
}
