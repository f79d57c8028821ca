// Decoding of single DXT1, DXT3 and DXT5 (S3TC) blocks into 4 x 4 RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// A pixel word whose bytes in little-endian memory are red, green, blue, alpha.
[[nodiscard]] constexpr std::uint32_t PackRgba(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                               std::uint8_t alpha) {
    // In uint32_t: alpha << 24 in int overflows for alpha >= 128.
    return std::uint32_t{alpha} << 24 | std::uint32_t{blue} << 16 | std::uint32_t{green} << 8 |
           std::uint32_t{red};
}

// DXT1 chooses its mode by the order of its two colours; the colour halves of DXT3 and DXT5 always
// use four colours.
enum class TDxtColorMode { kByColorOrder, kAlwaysFourColors };

// Block sizes in bytes.
inline constexpr std::size_t kDxt1BlockSize = 8;
inline constexpr std::size_t kDxt3BlockSize = 16;
inline constexpr std::size_t kDxt5BlockSize = 16;

// Decodes the 8-byte colour block at `block`; pixel (row, column) gets alphas[4 * row + column] and goes
// to first[row * row_length + column]. The block may lie at any address.
void DecodeDxtColorBlock(const std::uint8_t* block, std::uint32_t* first, std::size_t row_length,
                         const std::uint8_t (&alphas)[16], TDxtColorMode mode);

// Each writes the 16 pixels of one block, pixel (row, column) to destination[row * row_length + column].
void DecodeDxt1Block(const std::uint8_t* block, std::uint32_t* destination, std::size_t row_length);
// DXT1 whose three-colour blocks use index 3 as transparent: that index gives (0, 0, 0, 0), and every
// other pixel decodes as in DecodeDxt1Block.
void DecodeDxt1AlphaBlock(const std::uint8_t* block, std::uint32_t* destination, std::size_t row_length);
void DecodeDxt3Block(const std::uint8_t* block, std::uint32_t* destination, std::size_t row_length);
void DecodeDxt5Block(const std::uint8_t* block, std::uint32_t* destination, std::size_t row_length);
