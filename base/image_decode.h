// Decoding of whole image files in memory to 8-bit RGBA: stb_image's formats, then DDS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr int kImageDecoded = 0;
inline constexpr int kImageRefused = -1;

// How BMP, PNG and JPEG files begin.
inline constexpr std::string_view kBmpSignature = "BM";
inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
inline constexpr std::string_view kJpegSignature = "\xFF\xD8\xFF";

// Whether the count bytes begin with the signature.
[[nodiscard]] inline bool HasSignature(const std::uint8_t* bytes, std::size_t count,
                                       std::string_view signature) {
    return count >= signature.size() && std::memcmp(bytes, signature.data(), signature.size()) == 0;
}

// The block layouts DecodeDxtImage takes.
enum class TDxtKind : int { kDxt1 = 0, kDxt1Alpha = 1, kDxt3 = 2, kDxt5 = 3 };

// Pixel buffers handed out hold width x height pixels of the bytes red, green, blue, alpha, rows top first
// without padding. They come from malloc; the caller frees them with free.

// Decodes any format stb_image knows, else a DDS file. kImageDecoded with the three outputs set, or
// kImageRefused with nothing allocated and the outputs untouched.
[[nodiscard]] int DecodeImageToRgba(const std::uint8_t* bytes, std::uint32_t count, std::int32_t* width,
                                    std::int32_t* height, std::uint8_t** pixels);

// Whether the bytes begin a DDS file (magic, header size 124, caps and pixel-format flags); reads nothing
// past count, and fewer than 16 bytes are not one.
[[nodiscard]] bool IsDdsImage(const std::uint8_t* bytes, std::size_t count);

// Decodes the first surface of a DDS file: DXT1 (with or without alpha), DXT3, DXT5, 8-bit palette,
// A8R8G8B8, A1R5G5B5 and R5G6B5. kImageRefused, with nothing allocated and the outputs untouched, for
// other layouts, sides of 0 or above 16384, and files shorter than their header describes.
[[nodiscard]] int DecodeDds(const std::uint8_t* bytes, std::size_t count, std::int32_t* width,
                            std::int32_t* height, std::uint8_t** pixels);

// Decodes ceil(width / 4) x ceil(height / 4) blocks, row by row, into a buffer of exactly width x height
// pixels; null when count holds too few blocks, a side is 0 or above 16384, or memory runs out.
[[nodiscard]] std::uint8_t* DecodeDxtImage(std::uint32_t width, std::uint32_t height, TDxtKind kind,
                                           const std::uint8_t* blocks, std::size_t count);
