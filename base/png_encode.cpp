// PNG encoding of raw RGBA and RGB pixels into a block in memory, through stb_image_write.
#include "base/png_encode.h"

#include "base/stb_impl.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Turns raw pixels into a PNG held in one growing heap block. EncodeRgbaPng and EncodeRgbPng
// differ only in the channel count they hand to EncodePng, which checks the size, sets up a
// TPngBuffer and has stb push its output through AppendPngPiece into AppendPngBytes. The buffer
// must pass InitPngBuffer before the first append. A failure while appending stays in its flag,
// which EncodePng reads once stb returns.
constexpr std::int32_t kInitialPngCapacity = 1024;
// stb computes its filter and zlib buffer sizes in int; this keeps them far from overflow.
constexpr std::uint64_t kMaxFilteredBytes = std::uint64_t{1} << 29;

// A failed realloc leaves the old block allocated, so it is freed here; the null pointer makes
// EncodePng's later free harmless.
void FailPngBuffer(TPngBuffer& buffer) {
    std::free(buffer.data);
    buffer.data = nullptr;
    buffer.used = 0;
    buffer.capacity = 0;
    buffer.failed = true;
}

void AppendPngPiece(void* context, void* bytes, int count) {
    AppendPngBytes(*static_cast<TPngBuffer*>(context), bytes, count);
}

int EncodePng(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, int components,
              std::uint8_t** png, std::int32_t* png_size) {
    if (pixels == nullptr || png == nullptr || png_size == nullptr || width <= 0 || height <= 0) {
        return kPngRefused;
    }
    // In 64 bits the product cannot wrap. An RGBA row of 16384 pixels counts 65537 bytes, so 8191
    // rows pass and 8192 are refused. The bound also keeps the stride, width * components, within
    // int.
    std::uint64_t filtered = (std::uint64_t(width) * std::uint64_t(components) + 1) * std::uint64_t(height);
    if (filtered > kMaxFilteredBytes) {
        return kPngRefused;
    }
    TPngBuffer buffer;
    if (!InitPngBuffer(buffer)) {
        return kPngRefused;
    }
    int written = StbWritePng(AppendPngPiece, &buffer, width, height, components, pixels, width * components);
    // The callback returns nothing, so stb can report success although a piece was lost; the flag
    // tells.
    if (written == 0 || buffer.failed) {
        std::free(buffer.data);
        return kPngRefused;
    }
    *png = buffer.data;
    *png_size = buffer.used;
    return kPngEncoded;
}

} // namespace

bool InitPngBuffer(TPngBuffer& buffer) {
    buffer.data = static_cast<std::uint8_t*>(std::malloc(kInitialPngCapacity));
    buffer.used = 0;
    buffer.capacity = buffer.data != nullptr ? kInitialPngCapacity : 0;
    buffer.failed = buffer.data == nullptr;
    return !buffer.failed;
}

void AppendPngBytes(TPngBuffer& buffer, const void* bytes, int count) {
    if (buffer.failed || count <= 0) {
        return;
    }
    std::uint64_t needed = std::uint64_t(buffer.used) + std::uint64_t(count);
    if (needed > std::uint64_t(buffer.capacity)) {
        // With 1000 of 1024 bytes used, a piece of 100 needs 1100, and the block grows to 1024 +
        // 100 + 1024 = 2148.
        std::uint64_t capacity = std::uint64_t(buffer.capacity) + std::uint64_t(count);
        if (count < 1024) {
            capacity += 1024;
        }
        if (capacity > INT_MAX) {
            FailPngBuffer(buffer);
            return;
        }
        void* grown = std::realloc(buffer.data, capacity);
        if (grown == nullptr) {
            FailPngBuffer(buffer);
            return;
        }
        buffer.data = static_cast<std::uint8_t*>(grown);
        buffer.capacity = static_cast<std::int32_t>(capacity);
    }
    std::memcpy(buffer.data + buffer.used, bytes, static_cast<std::size_t>(count));
    buffer.used = static_cast<std::int32_t>(needed);
}

int EncodeRgbaPng(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::uint8_t** png,
                  std::int32_t* png_size) {
    return EncodePng(pixels, width, height, 4, png, png_size);
}

int EncodeRgbPng(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::uint8_t** png,
                 std::int32_t* png_size) {
    return EncodePng(pixels, width, height, 3, png, png_size);
}
