// Fuzz target: DDS files, whole DXT images and single DXT blocks.
#include "fuzz/fuzz_input.h"

#include "base/dxt.h"
#include "base/image_decode.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int32_t kUntouched = -7;

// A decoded buffer must hold width x height pixels: its last byte is read, so a short block shows.
void CheckPixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
    FUZZ_CHECK(pixels != nullptr);
    FUZZ_CHECK(width >= 1 && width <= 16384 && height >= 1 && height <= 16384);
    const std::size_t last = std::size_t{width} * height * 4 - 1;
    volatile std::uint8_t sink = pixels[0];
    sink = pixels[last];
    (void)sink;
}

void CheckDds(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] const bool is_dds = IsDdsImage(data, size);
    std::int32_t width = kUntouched;
    std::int32_t height = kUntouched;
    std::uint8_t* pixels = nullptr;
    if (DecodeDds(data, size, &width, &height, &pixels) == kImageDecoded) {
        FUZZ_CHECK(is_dds);
        CheckPixels(pixels, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        std::free(pixels);
    } else {
        FUZZ_CHECK(width == kUntouched && height == kUntouched && pixels == nullptr);
    }
}

// Every block of the data through each decoder, at the data's own (any) alignment and into a wider row.
void CheckBlocks(const std::uint8_t* blocks, std::size_t size) {
    constexpr std::size_t kRow = 7;
    for (std::size_t at = 0; at + kDxt3BlockSize <= size && at < 64 * kDxt3BlockSize; at += kDxt1BlockSize) {
        std::uint32_t plain[4 * kRow] = {};
        std::uint32_t alpha[4 * kRow] = {};
        DecodeDxt1Block(blocks + at, plain, kRow);
        DecodeDxt1AlphaBlock(blocks + at, alpha, kRow);
        // Transparent pixels aside, the two DXT1 forms agree.
        for (std::size_t i = 0; i < 4 * kRow; ++i)
            FUZZ_CHECK(alpha[i] == plain[i] || alpha[i] == 0);
        std::uint32_t out[16];
        DecodeDxt3Block(blocks + at, out, 4);
        DecodeDxt5Block(blocks + at, out, 4);
        std::uint8_t alphas[16];
        std::memcpy(alphas, blocks + at, 16);
        DecodeDxtColorBlock(blocks + at + 8, out, 4, alphas, TDxtColorMode::kAlwaysFourColors);
        DecodeDxtColorBlock(blocks + at + 8, out, 4, alphas, TDxtColorMode::kByColorOrder);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckDds(data, size);

    // The same bytes as DXT parameters (sides up to 32767, kind 0 to 4) and blocks.
    TFuzzInput input(data, size);
    const std::uint32_t width = input.TakeU16() & 0x7FFF;
    const std::uint32_t height = input.TakeU16() & 0x7FFF;
    const auto kind = static_cast<TDxtKind>(input.TakeByte() % 5);
    const std::string_view rest = input.Rest();
    const auto* blocks = reinterpret_cast<const std::uint8_t*>(rest.data());
    if (std::uint8_t* pixels = DecodeDxtImage(width, height, kind, blocks, rest.size())) {
        FUZZ_CHECK(static_cast<int>(kind) < 4);
        CheckPixels(pixels, width, height);
        std::free(pixels);
    }
    CheckBlocks(blocks, rest.size());
    return 0;
}
