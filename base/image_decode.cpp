// Decoding of whole image files in memory to 8-bit RGBA: stb_image's formats, then DDS.
#include "base/image_decode.h"

#include "base/c_holders.h"
#include "base/dxt.h"
#include "base/stb_impl.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

// Block pixels are PackRgba words copied into the byte buffer, which must read red, green, blue, alpha.
static_assert(std::endian::native == std::endian::little);

namespace {

using TPixelBlock = TMallocPtr<std::uint8_t>;

// Enforced by DecodeDds and again by DecodeDxtImage. At the limit an image takes 16384 * 16384 * 4
// = 2^30 bytes. Images decoded by stb do not pass this check.
constexpr std::uint32_t kMaxSide = 16384;
// Four bytes of "DDS " and the 124-byte header that IsDdsImage insists on; pixel data start right
// after them.
constexpr std::size_t kDdsHeaderEnd = 128;

constexpr std::uint32_t kHeaderCaps = 0x1;
constexpr std::uint32_t kHeaderPitch = 0x8;
constexpr std::uint32_t kHeaderPixelFormat = 0x1000;

constexpr std::uint32_t kPixelsAlpha = 0x1;
constexpr std::uint32_t kPixelsFourCc = 0x4;
constexpr std::uint32_t kPixelsPalette8 = 0x20;
constexpr std::uint32_t kPixelsRgb = 0x40;

// Header fields are assembled from bytes: files come at any alignment.
std::uint32_t ReadU32(const std::uint8_t* bytes) {
    // Each byte is widened to unsigned before its shift: a plain byte promotes to int, and
    // shifting 0x80 or more left by 24 would reach the sign bit.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

std::uint16_t ReadU16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// Fields are kept as stored, with no checking. The masks run red, green, blue, alpha, and fourcc
// has no terminating zero, so it is compared with memcmp.
struct TDdsHeader {
    std::uint32_t flags, height, width, pixel_flags, bits, masks[4];
    char fourcc[4];
};

// Offsets count from the start of the file, the four signature bytes included. The last mask ends
// at byte 108, so the caller must have checked the length first, as DecodeDds does with
// kDdsHeaderEnd.
TDdsHeader ReadDdsHeader(const std::uint8_t* bytes) {
    TDdsHeader header;
    header.flags = ReadU32(bytes + 8);
    header.height = ReadU32(bytes + 12);
    header.width = ReadU32(bytes + 16);
    header.pixel_flags = ReadU32(bytes + 80);
    std::memcpy(header.fourcc, bytes + 84, 4);
    header.bits = ReadU32(bytes + 88);
    for (int i = 0; i < 4; ++i) {
        header.masks[i] = ReadU32(bytes + 92 + 4 * i);
    }
    return header;
}

// The alpha mask is left out; callers for layouts with alpha compare masks[3] themselves.
bool HasMasks(const TDdsHeader& header, std::uint32_t bits, std::uint32_t red, std::uint32_t green,
              std::uint32_t blue) {
    return header.bits == bits && header.masks[0] == red && header.masks[1] == green &&
           header.masks[2] == blue;
}

// A block for width x height pixels; the sides are at most 16384, so the size is far below SIZE_MAX.
TPixelBlock AllocatePixels(std::uint32_t width, std::uint32_t height) {
    return TPixelBlock(static_cast<std::uint8_t*>(std::malloc(std::uint64_t{width} * height * 4)));
}

// The division truncates, with both ends exact: of 31, 0 gives 0, 16 gives 4080 / 31 = 131 and 31
// gives 255. A value above largest would not fit the byte.
std::uint8_t ScaleTo8(unsigned value, unsigned largest) {
    return static_cast<std::uint8_t>(value * 255 / largest);
}

// The DXT kind the FourCC names; none for the others (DXT2, DXT4, DX10, ...), which go on to the
// uncompressed layouts and normally fail there.
std::optional<TDxtKind> DxtKindOf(const TDdsHeader& header) {
    if (std::memcmp(header.fourcc, "DXT1", 4) == 0) {
        // The header's alpha flag, not the block data, picks between the two DXT1 decoders.
        return header.pixel_flags & kPixelsAlpha ? TDxtKind::kDxt1Alpha : TDxtKind::kDxt1;
    }
    if (std::memcmp(header.fourcc, "DXT3", 4) == 0) {
        return TDxtKind::kDxt3;
    }
    if (std::memcmp(header.fourcc, "DXT5", 4) == 0) {
        return TDxtKind::kDxt5;
    }
    return std::nullopt;
}

// Uncompressed layouts: width x height stored values of `stored_size` bytes, each converted to one RGBA
// pixel; null when the data are too short or memory runs out.
template <typename TConvert>
TPixelBlock ConvertPixels(const TDdsHeader& header, std::span<const std::uint8_t> data,
                          std::size_t stored_size, TConvert convert) {
    std::uint64_t count = std::uint64_t{header.width} * header.height;
    // With sides up to 16384 and at most 4 stored bytes the product stays within 2^30, so it
    // cannot wrap. Longer data are accepted and the rest is ignored.
    if (count * stored_size > data.size()) {
        return nullptr;
    }
    TPixelBlock pixels = AllocatePixels(header.width, header.height);
    if (pixels) {
        for (std::uint64_t i = 0; i < count; ++i) {
            convert(data.data() + i * stored_size, pixels.get() + i * 4);
        }
    }
    return pixels;
}

// Stored order is blue, green, red, alpha. The word 0xFF102030 lies in the file as 30 20 10 FF and
// comes out as 10 20 30 FF. Palette entries go through here too.
void ConvertA8r8g8b8(const std::uint8_t* in, std::uint8_t* out) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
}

// One alpha bit on top, then five bits each of red, green and blue: 0xFC00 becomes 255, 0, 0, 255.
void ConvertA1r5g5b5(const std::uint8_t* in, std::uint8_t* out) {
    unsigned v = ReadU16(in);
    out[0] = ScaleTo8((v >> 10) & 0x1F, 31);
    out[1] = ScaleTo8((v >> 5) & 0x1F, 31);
    out[2] = ScaleTo8(v & 0x1F, 31);
    out[3] = v & 0x8000 ? 255 : 0;
}

// Green has six bits and so scales by 63, the others by 31. There is no alpha, so each pixel comes
// out opaque.
void ConvertR5g6b5(const std::uint8_t* in, std::uint8_t* out) {
    unsigned v = ReadU16(in);
    out[0] = ScaleTo8(v >> 11, 31);
    out[1] = ScaleTo8((v >> 5) & 0x3F, 63);
    out[2] = ScaleTo8(v & 0x1F, 31);
    out[3] = 255;
}

// 256 entries stored blue, green, red, alpha, then one index byte per pixel.
TPixelBlock DecodePalette(const TDdsHeader& header, std::span<const std::uint8_t> data) {
    constexpr std::size_t kPaletteSize = 256 * 4;
    // The length test must come before subspan below, whose offset may not pass the end of the
    // data.
    if (!(header.flags & kHeaderPitch) || data.size() < kPaletteSize) {
        return nullptr;
    }
    const std::uint8_t* palette = data.data();
    return ConvertPixels(header, data.subspan(kPaletteSize), 1,
                         [palette](const std::uint8_t* in, std::uint8_t* out) {
                             // An index byte is at most 255, so the last byte read is 4 * 255 + 3
                             // = 1023, inside the palette.
                             ConvertA8r8g8b8(palette + 4 * std::size_t{in[0]}, out);
                         });
}

// The first surface, in the layout the header names; null for a layout outside the list, data too short
// for it, or no memory.
TPixelBlock DecodeDdsSurface(const TDdsHeader& header, std::span<const std::uint8_t> data) {
    if (header.pixel_flags & kPixelsFourCc) {
        if (std::optional<TDxtKind> kind = DxtKindOf(header)) {
            // Once the FourCC is recognised the answer is final: a null from the block decoder
            // refuses the file and no other layout is tried.
            return TPixelBlock(DecodeDxtImage(header.width, header.height, *kind, data.data(), data.size()));
        }
    }
    // Tested ahead of the RGB flag, because a palette file without that flag would be turned away
    // further down.
    if ((header.pixel_flags & kPixelsPalette8) && header.bits == 8) {
        return DecodePalette(header, data);
    }
    bool rgb = header.pixel_flags & kPixelsRgb;
    bool alpha = header.pixel_flags & kPixelsAlpha;
    // A 32-bit file that misses this test still reaches the 16-bit tests below, and their bit
    // count refuses it.
    if (rgb && alpha && HasMasks(header, 32, 0x00FF0000, 0x0000FF00, 0x000000FF) &&
        header.masks[3] == 0xFF000000) {
        return ConvertPixels(header, data, 4, ConvertA8r8g8b8);
    }
    if (!rgb) {
        return nullptr;
    }
    if (alpha) {
        if (!HasMasks(header, 16, 0x7C00, 0x03E0, 0x001F) || header.masks[3] != 0x8000) {
            return nullptr;
        }
        return ConvertPixels(header, data, 2, ConvertA1r5g5b5);
    }
    if (!HasMasks(header, 16, 0xF800, 0x07E0, 0x001F)) {
        return nullptr;
    }
    return ConvertPixels(header, data, 2, ConvertR5g6b5);
}

} // namespace

// Reads only the first 12 bytes, so a true result does not mean that a whole header is present;
// DecodeDds checks that length itself.
bool IsDdsImage(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr || count < 16) {
        return false;
    }
    std::uint32_t flags = ReadU32(bytes + 8);
    return std::memcmp(bytes, "DDS ", 4) == 0 && ReadU32(bytes + 4) == 124 && (flags & kHeaderCaps) &&
           (flags & kHeaderPixelFormat);
}

// The outputs are written only on success; on refusal they keep their old values. The caller then
// owns the pixel block.
int DecodeDds(const std::uint8_t* bytes, std::size_t count, std::int32_t* width, std::int32_t* height,
              std::uint8_t** pixels) {
    if (width == nullptr || height == nullptr || pixels == nullptr || count < kDdsHeaderEnd ||
        !IsDdsImage(bytes, count)) {
        return kImageRefused;
    }
    TDdsHeader header = ReadDdsHeader(bytes);
    if (header.width == 0 || header.width > kMaxSide || header.height == 0 || header.height > kMaxSide) {
        return kImageRefused;
    }
    TPixelBlock decoded = DecodeDdsSurface(header, {bytes + kDdsHeaderEnd, count - kDdsHeaderEnd});
    if (!decoded) {
        return kImageRefused;
    }
    *width = static_cast<std::int32_t>(header.width);
    *height = static_cast<std::int32_t>(header.height);
    *pixels = decoded.release();
    return kImageDecoded;
}

std::uint8_t* DecodeDxtImage(std::uint32_t width, std::uint32_t height, TDxtKind kind,
                             const std::uint8_t* blocks, std::size_t count) {
    if (blocks == nullptr || width == 0 || width > kMaxSide || height == 0 || height > kMaxSide) {
        return nullptr;
    }
    // The third argument is the distance between output rows in pixels, 4 for the temporary block
    // used below.
    void (*decode_block)(const std::uint8_t*, std::uint32_t*, std::size_t);
    std::size_t block_size;
    switch (kind) {
    case TDxtKind::kDxt1:
        decode_block = DecodeDxt1Block;
        block_size = kDxt1BlockSize;
        break;
    case TDxtKind::kDxt1Alpha:
        decode_block = DecodeDxt1AlphaBlock;
        block_size = kDxt1BlockSize;
        break;
    case TDxtKind::kDxt3:
        decode_block = DecodeDxt3Block;
        block_size = kDxt3BlockSize;
        break;
    case TDxtKind::kDxt5:
        decode_block = DecodeDxt5Block;
        block_size = kDxt5BlockSize;
        break;
    // An enum can hold a value outside its list; returning here keeps decode_block and block_size
    // from being used unset.
    default:
        return nullptr;
    }
    // Partial blocks at the right and bottom edges are stored whole, so both counts round up: 5 x
    // 3 pixels need 2 x 1 blocks.
    std::uint64_t blocks_across = (std::uint64_t{width} + 3) / 4;
    std::uint64_t blocks_down = (std::uint64_t{height} + 3) / 4;
    if (blocks_across * blocks_down * block_size > count) {
        return nullptr;
    }

    // Exactly width x height pixels: each block goes through a temporary, and only its pixels inside the
    // image are copied.
    TPixelBlock pixels = AllocatePixels(width, height);
    if (!pixels) {
        return nullptr;
    }
    // Blocks lie left to right, then top to bottom. The loops visit exactly blocks_across *
    // blocks_down of them, so the size test above covers every read.
    const std::uint8_t* block = blocks;
    for (std::uint32_t y = 0; y < height; y += 4) {
        for (std::uint32_t x = 0; x < width; x += 4) {
            std::uint32_t decoded[16];
            decode_block(block, decoded, 4);
            block += block_size;
            // For width 5 the block at x = 4 gives one column. The subtraction cannot wrap, since
            // x is below width.
            std::uint32_t columns = width - x < 4 ? width - x : 4;
            // For height 6 the blocks at y = 4 give rows 0 and 1 only.
            for (std::uint32_t row = 0; row < 4 && y + row < height; ++row) {
                std::memcpy(pixels.get() + (std::size_t{y + row} * width + x) * 4, decoded + 4 * row,
                            columns * 4);
            }
        }
    }
    return pixels.release();
}

// stb is tried first and DDS only after it fails, so data that stb can read never reach the DDS
// code.
int DecodeImageToRgba(const std::uint8_t* bytes, std::uint32_t count, std::int32_t* width,
                      std::int32_t* height, std::uint8_t** pixels) {
    if (bytes == nullptr || count == 0 || width == nullptr || height == nullptr || pixels == nullptr) {
        return kImageRefused;
    }
    // stb takes its length as an int; a longer file can still be a DDS file.
    if (count <= INT_MAX) {
        int stb_width = 0;
        int stb_height = 0;
        // The sizes go to locals, so a failed attempt leaves the caller's outputs untouched for
        // the DDS attempt.
        std::uint8_t* decoded = StbDecodeRgba(bytes, static_cast<int>(count), &stb_width, &stb_height);
        if (decoded != nullptr) {
            *width = stb_width;
            *height = stb_height;
            *pixels = decoded;
            return kImageDecoded;
        }
    }
    if (IsDdsImage(bytes, count)) {
        return DecodeDds(bytes, count, width, height, pixels);
    }
    return kImageRefused;
}
