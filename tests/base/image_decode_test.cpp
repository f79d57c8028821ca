// Tests of image decoding: stb_image's formats and the DDS layouts, with hostile files.
#include "base/dxt.h"
#include "base/image_decode.h"
#include "base/png_encode.h"
#include "tests/support/dds_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// No decoded image can have a negative side, so a decoder that writes a side before it refuses a
// file shows up as a value other than -7.
constexpr int32_t kSentinelSide = -7;
// Only the address of this byte matters. It stands for "pixel pointer not written" and must never
// reach std::free.
uint8_t gSentinelPixel;

using TDecoder = int (*)(const uint8_t*, size_t, int32_t*, int32_t*, uint8_t**);

// Gives DecodeImageToRgba the TDecoder signature, so that Decode can run it and DecodeDds through
// the same checks. The count narrows to 32 bits here, which holds as long as test files stay below
// 4 GiB.
int DecodeImageToRgbaSized(const uint8_t* bytes, size_t count, int32_t* width, int32_t* height,
                           uint8_t** pixels) {
    return DecodeImageToRgba(bytes, static_cast<uint32_t>(count), width, height, pixels);
}

// After a refusal the sides still hold kSentinelSide and pixels is empty. After a success pixels
// is a copy, so no test has to free the decoder's buffer.
struct TDecoded {
    int status;
    int32_t width, height;
    std::vector<uint8_t> pixels;
};

// Decodes a copy at an odd address that ends where its block ends; a refusal must leave the preset outputs.
TDecoded Decode(std::span<const uint8_t> file, TDecoder decoder = DecodeImageToRgbaSized) {
    ExactBlock exact(file);
    TDecoded result{0, kSentinelSide, kSentinelSide, {}};
    uint8_t* pixels = &gSentinelPixel;
    result.status = decoder(exact.data(), exact.size(), &result.width, &result.height, &pixels);
    if (result.status == kImageDecoded) {
        // Both sides are widened before the multiplication, so the byte count is formed in size_t
        // and not in 32-bit signed arithmetic. Each pixel takes four bytes: a 3 x 2 image gives
        // 24.
        result.pixels.assign(pixels, pixels + size_t(result.width) * size_t(result.height) * 4);
        // The caller owns the decoder's buffer and releases it with free. This stays in the
        // success branch because after a refusal the pointer still leads to a global.
        std::free(pixels);
    } else {
        // These are EXPECTs because a gtest ASSERT returns without a value and cannot stand in a
        // function that returns one. A status that is neither decoded nor refused fails here as
        // well.
        EXPECT_EQ(result.status, kImageRefused);
        EXPECT_EQ(result.width, kSentinelSide);
        EXPECT_EQ(result.height, kSentinelSide);
        EXPECT_EQ(pixels, &gSentinelPixel);
    }
    return result;
}

// Runs the general decoder and then the DDS decoder on its own. Each Decode call also checks that
// the outputs were left alone, so a refusal that has already written a side fails even though its
// status is right.
void ExpectRefusedByBoth(std::span<const uint8_t> file) {
    EXPECT_EQ(Decode(file).status, kImageRefused);
    EXPECT_EQ(Decode(file, DecodeDds).status, kImageRefused);
}

// The terminating NUL is not part of the result. A literal passed here ends at its first NUL, so
// headers that contain zero bytes have to be written as byte arrays instead.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The comma fold appends the parts from left to right, so the argument order is the file order.
// Arrays and vectors can be mixed, and an empty part adds nothing.
template <typename... TParts>
std::vector<uint8_t> Join(const TParts&... parts) {
    std::vector<uint8_t> out;
    (out.insert(out.end(), std::begin(parts), std::end(parts)), ...);
    return out;
}

// Header specs of the layouts.
constexpr uint32_t kFourCcFlag = 0x4;
constexpr uint32_t kAlphaFlag = 0x1;
constexpr uint32_t kRgbFlag = 0x40;
constexpr uint32_t kPaletteFlag = 0x20;
// This bit belongs in the header's own flags, unlike the four above, which go into the pixel
// format's flags.
constexpr uint32_t kPitchFlag = 0x8;

// The char[5] reference accepts just four letters and their NUL, so a code of another length does
// not compile. The copy takes the four letters and drops the NUL. Through extra_flags a test can
// add kAlphaFlag to a DXT1 file.
DdsSpec Dxt(uint32_t width, uint32_t height, const char (&fourcc)[5], uint32_t extra_flags = 0) {
    DdsSpec spec{.width = width, .height = height, .pfFlags = kFourCcFlag | extra_flags};
    std::memcpy(spec.fourcc, fourcc, 4);
    return spec;
}

// Masks stand in the order red, green, blue, alpha. Pixels are little-endian words, so the file's
// bytes run blue, green, red, alpha: 10 20 30 40 is the word 0x40302010 and decodes to 30 20 10
// 40.
DdsSpec A8r8g8b8(uint32_t width, uint32_t height) {
    return {.width = width,
            .height = height,
            .pfFlags = kRgbFlag | kAlphaFlag,
            .bpp = 32,
            .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}};
}

// The top bit is the whole alpha channel: 0x8000 is opaque black and 0x7FFF is white with alpha 0.
DdsSpec A1r5g5b5(uint32_t width, uint32_t height) {
    return {.width = width,
            .height = height,
            .pfFlags = kRgbFlag | kAlphaFlag,
            .bpp = 16,
            .masks = {0x7C00, 0x03E0, 0x001F, 0x8000}};
}

// There is no alpha mask and no alpha flag, so decoded pixels get alpha 255. Green has six bits:
// 0x07E0 is full green and gives 255.
DdsSpec R5g6b5(uint32_t width, uint32_t height) {
    return {
        .width = width, .height = height, .pfFlags = kRgbFlag, .bpp = 16, .masks = {0xF800, 0x07E0, 0x001F}};
}

// The default header flags include the pitch bit, which the palette layout needs to be accepted.
// The refusal test passes 0x1 | 0x1000 to leave out that bit alone.
DdsSpec Palette(uint32_t width, uint32_t height, uint32_t header_flags = 0x1 | 0x1000 | kPitchFlag) {
    return {.width = width, .height = height, .flags = header_flags, .pfFlags = kPaletteFlag, .bpp = 8};
}

// A palette whose entry i is stored (blue, green, red, alpha) = (i, i + 1, i + 2, 255 - i).
std::vector<uint8_t> PaletteBytes() {
    std::vector<uint8_t> palette;
    for (int i = 0; i < 256; ++i) {
        // The casts wrap at 256: entry 255 is stored as 255, 0, 1, 0 and must decode to red 1,
        // green 0, blue 255, alpha 0. Since the channels differ within an entry, a swapped channel
        // order changes the result.
        palette.insert(palette.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), uint8_t(255 - i)});
    }
    return palette;
}

// Each row of the block reads 0, 1, 2, 3, so a pixel's index equals its column.
const uint8_t kColumnIndices[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

// Small valid files of every DDS layout: the truncation and layout tests start from them.
std::vector<std::vector<uint8_t>> SmallValidDdsFiles() {
    std::array<uint8_t, 8> dxt1 = Dxt1Block(0xF800, 0x001F, kColumnIndices);
    std::array<uint8_t, 8> dxt5_alpha = Dxt5AlphaBlock(255, 0, kColumnIndices);
    // Each payload is exactly as long as its first surface needs, so losing even the last byte
    // makes the file too short. DXT sides round up to whole blocks: 5 x 3 takes two blocks side by
    // side and 1 x 5 takes two, one below the other.
    return {
        MakeDds(Dxt(5, 3, "DXT1"), Join(dxt1, dxt1)),
        MakeDds(Dxt(5, 3, "DXT1", kAlphaFlag), Join(dxt1, dxt1)),
        MakeDds(Dxt(1, 1, "DXT3"), Join(std::array<uint8_t, 8>{0x0F}, dxt1)),
        MakeDds(Dxt(1, 5, "DXT5"), Join(dxt5_alpha, dxt1, dxt5_alpha, dxt1)),
        MakeDds(Palette(2, 2), Join(PaletteBytes(), std::array<uint8_t, 4>{0, 1, 254, 255})),
        MakeDds(A8r8g8b8(2, 2), std::vector<uint8_t>(16, 0x5A)),
        MakeDds(A1r5g5b5(2, 1), std::array<uint8_t, 4>{0x00, 0x80, 0xFF, 0x7F}),
        MakeDds(R5g6b5(3, 1), std::array<uint8_t, 6>{0x00, 0xF8, 0x01, 0x00, 0xE0, 0x07}),
    };
}

} // namespace

TEST(ImageDecode, DdsLayoutsDecodeToRgba) {
    struct TCase {
        const char* name;
        std::vector<uint8_t> file;
        int32_t width, height;
        std::vector<uint8_t> pixels;
    };
    // The expected bytes are worked out by hand. In the first case 00 80 is 0x8000, just the alpha
    // bit, so black with alpha 255, and FF 7F is 0x7FFF, white with alpha 0. In the second, 0x0001
    // has blue 1 of 31, which scales to 8.
    const TCase cases[] = {
        {"a1r5g5b5",
         MakeDds(A1r5g5b5(2, 1), std::array<uint8_t, 4>{0x00, 0x80, 0xFF, 0x7F}),
         2,
         1,
         {0, 0, 0, 255, 255, 255, 255, 0}},
        {"r5g6b5",
         MakeDds(R5g6b5(2, 1), std::array<uint8_t, 4>{0x00, 0xF8, 0x01, 0x00}),
         2,
         1,
         {255, 0, 0, 255, 0, 0, 8, 255}},
        {"r5g6b5 green", MakeDds(R5g6b5(1, 1), std::array<uint8_t, 2>{0xE0, 0x07}), 1, 1, {0, 255, 0, 255}},
        {"a8r8g8b8",
         MakeDds(A8r8g8b8(1, 1), std::array<uint8_t, 4>{0x10, 0x20, 0x30, 0x40}),
         1,
         1,
         {0x30, 0x20, 0x10, 0x40}},
        // Mipmap levels after the first surface are allowed and ignored.
        {"a8r8g8b8 with mipmaps",
         MakeDds(A8r8g8b8(1, 2), std::array<uint8_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}),
         1,
         2,
         {3, 2, 1, 4, 7, 6, 5, 8}},
        {"palette with pitch",
         MakeDds(Palette(3, 1), Join(PaletteBytes(), std::array<uint8_t, 3>{0, 255, 7})),
         3,
         1,
         {2, 1, 0, 255, 1, 0, 255, 0, 9, 8, 7, 248}},
        {"dxt1", MakeDds(Dxt(1, 1, "DXT1"), Dxt1Block(0xF800, 0x001F, {})), 1, 1, {255, 0, 0, 255}},
        // Alpha nibble 1 gives 17; colour index 0 is colour0.
        {"dxt3",
         MakeDds(Dxt(1, 1, "DXT3"), Join(std::array<uint8_t, 8>{0x01}, Dxt1Block(0xF800, 0, {}))),
         1,
         1,
         {255, 0, 0, 17}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDecoded decoded = Decode(c.file);
        ASSERT_EQ(decoded.status, kImageDecoded);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.pixels, c.pixels);
        // The DDS decoder called directly must give the same pixels as the general one, which has
        // to find out the format first.
        EXPECT_EQ(Decode(c.file, DecodeDds).pixels, c.pixels);
    }
}

// Six is not a multiple of four, so the image needs a 2 x 2 grid of blocks, of which the right and
// lower ones are used only in part. The expected pixels come from DecodeDxt1Block, so this checks
// where pixels land and not the colour arithmetic.
TEST(ImageDecode, Dxt1SixBySixTakesEachPixelFromItsBlockPosition) {
    // Four blocks, each with colours of its own and indices that vary by row and column.
    std::vector<std::array<uint8_t, 8>> blocks;
    for (int b = 0; b < 4; ++b) {
        uint8_t indices[16];
        for (int k = 0; k < 16; ++k) {
            // The sum of row, column and block number makes neighbours differ in both directions,
            // so swapped axes within a block are not the only mistake that shows: a shift by one
            // row or column does too.
            indices[k] = uint8_t((k / 4 + k % 4 + b) % 4);
        }
        // Red falls from 31 to 28 and green rises from 0 to 3 over the four blocks. The first
        // colour stays the larger, 0xE000 against 0x007F at the last block, so all four blocks use
        // the four-colour mode.
        blocks.push_back(Dxt1Block(uint16_t(0xF800 - 0x0800 * b), uint16_t(0x001F + 0x0020 * b), indices));
    }
    TDecoded decoded = Decode(MakeDds(Dxt(6, 6, "DXT1"), Join(blocks[0], blocks[1], blocks[2], blocks[3])));
    ASSERT_EQ(decoded.status, kImageDecoded);
    ASSERT_EQ(decoded.width, 6);
    ASSERT_EQ(decoded.height, 6);
    ASSERT_EQ(decoded.pixels.size(), 36u * 4);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            uint32_t block_pixels[16];
            // Blocks are stored row by row, two to a row. Pixel x 5, y 4 lies in block 1 * 2 + 1 =
            // 3, at position 0 * 4 + 1 = 1 inside it.
            DecodeDxt1Block(blocks[(y / 4) * 2 + x / 4].data(), block_pixels, 4);
            uint32_t pixel;
            // The copy reads four bytes as one word without an alignment or aliasing problem, and
            // in the same byte order as the words in block_pixels.
            std::memcpy(&pixel, decoded.pixels.data() + (y * 6 + x) * 4, 4);
            EXPECT_EQ(pixel, block_pixels[(y % 4) * 4 + x % 4]) << "x " << x << " y " << y;
        }
    }
}

TEST(ImageDecode, Dxt5OneByOneGivesTheTopLeftPixelOfItsBlock) {
    uint8_t alpha_indices[16];
    uint8_t color_indices[16];
    std::fill(std::begin(alpha_indices), std::end(alpha_indices), 1);
    std::fill(std::begin(color_indices), std::end(color_indices), 1);
    // Only the top left pixel has index 2. Colour index 2 is two thirds red and one third blue,
    // 170, 0, 85, and alpha index 2 is 6 * 255 / 7, cut to 218. Any other pixel of the block would
    // give blue with alpha 0.
    alpha_indices[0] = 2;
    color_indices[0] = 2;
    TDecoded decoded = Decode(MakeDds(Dxt(1, 1, "DXT5"), Join(Dxt5AlphaBlock(255, 0, alpha_indices),
                                                              Dxt1Block(0xF800, 0x001F, color_indices))));
    ASSERT_EQ(decoded.status, kImageDecoded);
    EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{170, 0, 85, 218}));
}

TEST(ImageDecode, Dxt1AlphaFlagMakesOnlyThreeColorIndexThreeTransparent) {
    struct TCase {
        const char* name;
        uint32_t pf_flags;
        uint16_t c0, c1;
        std::vector<uint8_t> pixels; // pixel 0 has index 3 or 1, pixel 1 index 0
    };
    // A first colour not above the second selects the three-colour mode, where index 3 is black
    // and turns transparent only with the alpha flag. In the last case 0xF800 is above 0, so the
    // block has four colours and its black is an ordinary opaque colour.
    const TCase cases[] = {
        {"no flag, three colours", 0, 0x001F, 0xF800, {0, 0, 0, 255, 0, 0, 255, 255}},
        {"flag, three colours", kAlphaFlag, 0x001F, 0xF800, {0, 0, 0, 0, 0, 0, 255, 255}},
        // Black from index 1 of a four-colour block stays opaque.
        {"flag, four colours", kAlphaFlag, 0xF800, 0x0000, {0, 0, 0, 255, 255, 0, 0, 255}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first element picks the index that gives black in the mode at hand, and the
        // remaining elements are zero, so pixel 1 shows the first colour.
        uint8_t indices[16] = {uint8_t(c.c0 > c.c1 ? 1 : 3)};
        TDecoded decoded = Decode(MakeDds(Dxt(2, 1, "DXT1", c.pf_flags), Dxt1Block(c.c0, c.c1, indices)));
        ASSERT_EQ(decoded.status, kImageDecoded);
        EXPECT_EQ(decoded.pixels, c.pixels);
    }
}

TEST(ImageDecode, EveryTruncationOfADdsFileIsRefused) {
    for (const std::vector<uint8_t>& file : SmallValidDdsFiles()) {
        SCOPED_TRACE(testing::Message() << "file of " << file.size() << " bytes");
        // The whole file must decode in both ways first. Otherwise the refusals below could come
        // from a bad file and would prove nothing about truncation.
        ASSERT_EQ(Decode(file).status, kImageDecoded);
        ASSERT_EQ(Decode(file, DecodeDds).status, kImageDecoded);
        for (size_t size = 0; size < file.size(); ++size) {
            SCOPED_TRACE(size);
            std::span<const uint8_t> prefix(file.data(), size);
            ExpectRefusedByBoth(prefix);
            ExactBlock exact(prefix);
            // Recognition needs only the first 16 bytes, far fewer than decoding. A prefix of 16
            // bytes or more is therefore called a DDS image and is still refused by the decoders.
            EXPECT_EQ(IsDdsImage(exact.data(), exact.size()), size >= 16);
        }
    }
}

TEST(ImageDecode, HostileDdsHeadersAreRefused) {
    // This is more than the one-by-one images below need; even the palette one takes only 1024 + 1
    // bytes. Those cases are thus refused for their headers and not for missing data.
    std::vector<uint8_t> payload(4096, 0x33);
    struct TCase {
        const char* name;
        DdsSpec spec;
    };
    DdsSpec short_header = A8r8g8b8(1, 1);
    short_header.headerSize = 123;
    DdsSpec no_caps = A8r8g8b8(1, 1);
    // Leaves only the pixel-format bit. The next spec keeps only the caps bit, so each required
    // bit is tested on its own.
    no_caps.flags = 0x1000;
    DdsSpec no_pixel_format = A8r8g8b8(1, 1);
    no_pixel_format.flags = 0x1;
    DdsSpec x8r8g8b8 = A8r8g8b8(1, 1);
    // The flag and the mask are cleared together, which makes a consistent 32-bit format without
    // alpha. It is refused because this layout is not supported, not because its fields disagree.
    x8r8g8b8.pfFlags = kRgbFlag;
    x8r8g8b8.masks[3] = 0;
    DdsSpec a1_wrong_masks = A1r5g5b5(1, 1);
    // 0xF800 is the red mask of the 5-6-5 layout, so the bit count and flags still fit and only
    // the mask comparison can refuse this.
    a1_wrong_masks.masks[0] = 0xF800;
    DdsSpec rgb24 = R5g6b5(1, 1);
    rgb24.bpp = 24;
    DdsSpec no_rgb = R5g6b5(1, 1);
    no_rgb.pfFlags = 0;
    DdsSpec palette_4bit = Palette(1, 1);
    palette_4bit.bpp = 4;
    // The largest accepted side is 16384, so 16385 is the first one over. At 16384 x 16384 the
    // 32-bit layout needs 1073741824 bytes and DXT1 4096 * 4096 * 8 = 134217728, against a payload
    // of 4096.
    const TCase cases[] = {
        {"header size 123", short_header},
        {"no caps flag", no_caps},
        {"no pixel-format flag", no_pixel_format},
        {"palette without pitch", Palette(1, 1, 0x1 | 0x1000)},
        {"palette of 4 bits", palette_4bit},
        {"x8r8g8b8", x8r8g8b8},
        {"a1r5g5b5 other masks", a1_wrong_masks},
        {"24-bit rgb", rgb24},
        {"no rgb flag", no_rgb},
        {"dxt2", Dxt(1, 1, "DXT2")},
        {"dxt4", Dxt(1, 1, "DXT4")},
        {"dx10", Dxt(1, 1, "DX10")},
        {"width 0", A8r8g8b8(0, 1)},
        {"height 0", Dxt(4, 0, "DXT1")},
        {"width 16385", Dxt(16385, 1, "DXT5")},
        {"height 16385", A1r5g5b5(1, 16385)},
        {"width 0xFFFFFFFF", Palette(0xFFFFFFFF, 1)},
        {"height 0xFFFFFFFF", Dxt(4, 0xFFFFFFFF, "DXT1")},
        // 4 * w * h and w * h wrap to 0 in 32 bits.
        {"a8r8g8b8 65536 x 65536", A8r8g8b8(65536, 65536)},
        {"palette 65536 x 65536", Palette(65536, 65536)},
        {"dxt1 0x40000000 x 16", Dxt(0x40000000, 16, "DXT1")},
        // Largest sides: the data they need is far more than the file holds.
        {"a8r8g8b8 16384 x 16384", A8r8g8b8(16384, 16384)},
        {"palette 16384 x 16384", Palette(16384, 16384)},
        {"r5g6b5 16384 x 16384", R5g6b5(16384, 16384)},
        {"a1r5g5b5 16384 x 16384", A1r5g5b5(16384, 16384)},
        {"dxt1 16384 x 16384", Dxt(16384, 16384, "DXT1")},
        {"dxt5 16384 x 16384", Dxt(16384, 16384, "DXT5")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusedByBoth(MakeDds(c.spec, payload));
    }
}

TEST(ImageDecode, JunkOfAnyLengthIsRefused) {
    int32_t width = kSentinelSide;
    int32_t height = kSentinelSide;
    uint8_t* pixels = &gSentinelPixel;
    // These calls bypass Decode, which would hand over a block of its own instead of a null
    // pointer. The outputs are therefore preset and checked by hand.
    EXPECT_EQ(DecodeImageToRgba(nullptr, 0, &width, &height, &pixels), kImageRefused);
    EXPECT_EQ(DecodeImageToRgba(nullptr, 1000, &width, &height, &pixels), kImageRefused);
    EXPECT_EQ(DecodeDds(nullptr, 1000, &width, &height, &pixels), kImageRefused);
    EXPECT_FALSE(IsDdsImage(nullptr, 1000));
    EXPECT_EQ(width, kSentinelSide);
    EXPECT_EQ(height, kSentinelSide);
    EXPECT_EQ(pixels, &gSentinelPixel);

    std::vector<uint8_t> junk;
    uint32_t state = 12345;
    for (int i = 0; i < 300; ++i) {
        // The unsigned arithmetic wraps by definition and the seed is fixed, so each run tests the
        // same bytes and a failure at some length can be repeated.
        state = state * 1103515245 + 12345;
        junk.push_back(uint8_t(state >> 16));
    }
    std::vector<uint8_t> dds_magic_then_junk = Join(Bytes("DDS "), junk);
    for (size_t size = 0; size <= junk.size(); ++size) {
        SCOPED_TRACE(size);
        ExpectRefusedByBoth(std::span<const uint8_t>(junk.data(), size));
        // The size counts the four magic bytes too. From size 4 on the file starts as a DDS file,
        // so the refusal has to come from the header checks behind the magic.
        ExpectRefusedByBoth(std::span<const uint8_t>(dds_magic_then_junk.data(), size));
    }
}

TEST(ImageDecode, StbFormatsDecodeToRgba) {
    uint8_t rgba[3 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0,  255, 0,
                               1,   2, 3, 4,   5, 6,   7, 8,   9, 10, 11,  12};
    uint8_t* png = nullptr;
    int32_t png_size = 0;
    ASSERT_EQ(EncodeRgbaPng(rgba, 3, 2, &png, &png_size), kPngEncoded);
    // The pixels differ in alpha as well, and one has colour with alpha 0, so a decoder that drops
    // or premultiplies alpha fails. The encoder's buffer is copied first because it has to be
    // freed here.
    std::vector<uint8_t> png_file(png, png + png_size);
    std::free(png);

    // An 18-byte header for an uncompressed 1 x 1 image of 24 bits, then the pixel as blue 30,
    // green 20, red 10.
    const std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20, 30, 20, 10};
    // The headers take 54 bytes. The single pixel has three bytes, blue first, and one byte pads
    // the row to a multiple of four, which gives the file size of 58.
    const std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0,  54, 0, 0, 0,        // file header
                                      40,  0,   0,  0, 1, 0, 0, 0, 1,  0,  0,  0, 1, 0, 24, 0, // info header
                                      0,   0,   0,  0, 4, 0, 0, 0, 0,  0,  0,  0, 0, 0, 0,  0,
                                      0,   0,   0,  0, 0, 0, 0, 0, 30, 20, 10, 0};
    std::vector<uint8_t> wide_grey;
    for (int i = 0; i < 16384; ++i) {
        wide_grey.insert(wide_grey.end(), {9, 9, 9, 255});
    }
    struct TCase {
        const char* name;
        std::vector<uint8_t> file;
        int32_t width, height;
        std::vector<uint8_t> pixels;
    };
    // Grey and RGB inputs must come out with alpha 255. A PPM or PGM maximum above 255 means two
    // bytes per sample, hence six bytes for one pixel at 1000. In the HDR case 128 / 256 * 2^(129
    // - 128) is 1.0 and gives 255, and exponent 0 is black.
    const TCase cases[] = {
        {"png", png_file, 3, 2, std::vector<uint8_t>(std::begin(rgba), std::end(rgba))},
        {"ppm", Join(Bytes("P6\n1 1\n255\n"), std::array<uint8_t, 3>{10, 20, 30}), 1, 1, {10, 20, 30, 255}},
        {"pgm", Join(Bytes("P5\n1 1\n255\n"), std::array<uint8_t, 1>{77}), 1, 1, {77, 77, 77, 255}},
        // 16-bit samples, whose two bytes are alike (stb takes the low one); stb alone would read past its
        // block here.
        {"pgm 16-bit",
         Join(Bytes("P5\n1 1\n65535\n"), std::array<uint8_t, 2>{0x12, 0x12}),
         1,
         1,
         {0x12, 0x12, 0x12, 255}},
        {"ppm 16-bit",
         Join(Bytes("P6\n1 1\n1000\n"), std::array<uint8_t, 6>{1, 1, 3, 3, 5, 5}),
         1,
         1,
         {1, 3, 5, 255}},
        // Pixels the file does not hold are black, not what the heap held.
        {"pgm cut short",
         Join(Bytes("P5\n2 1\n255\n"), std::array<uint8_t, 1>{77}),
         2,
         1,
         {0, 0, 0, 255, 0, 0, 0, 255}},
        {"tga", tga, 1, 1, {10, 20, 30, 255}},
        {"bmp", bmp, 1, 1, {10, 20, 30, 255}},
        {"hdr",
         Join(Bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n"),
              std::array<uint8_t, 8>{128, 128, 128, 129, 0, 0, 0, 0}),
         2,
         1,
         {255, 255, 255, 255, 0, 0, 0, 255}},
        // The largest side stb is allowed.
        {"pgm 16384 wide", Join(Bytes("P5\n16384 1\n255\n"), std::vector<uint8_t>(16384, 9)), 16384, 1,
         wide_grey},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDecoded decoded = Decode(c.file);
        ASSERT_EQ(decoded.status, kImageDecoded);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.pixels, c.pixels);
        // Every truncation is refused or decodes, without a read past its end.
        if (c.file.size() < 1000) {
            // The limit on the size leaves out the 16384-wide file, for which copying and decoding
            // each prefix would take quadratic time.
            for (size_t size = 0; size < c.file.size(); ++size) {
                // The status is dropped because a cut file may go either way, but Decode still
                // checks that a refusal left the outputs alone.
                Decode(std::span<const uint8_t>(c.file.data(), size));
            }
        }
    }
}

// stb_image 2.27 loops for ever on run-length HDR data that ends early (past the end it reads counts of 0,
// which move nothing), and fills flat data that ends early with stack memory: both are refused, as is a
// count of 0 within the data.
TEST(ImageDecode, HdrFilesWhosePixelDataEndsEarlyOrHoldsAZeroCountAreRefused) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    // Runs of 8 for red, green and the exponent, a dump of 8 for blue: white.
    const std::vector<uint8_t> row = {2,   2,   0,   8,   0x88, 128, 0x88, 128,  8,  128,
                                      128, 128, 128, 128, 128,  128, 128,  0x88, 129};
    struct TCase {
        const char* name;
        std::string size_line;
        std::vector<uint8_t> pixels;
        int32_t width, height;
    };
    const TCase cases[] = {
        {"run-length", "-Y 2 +X 8\n", Join(row, row), 8, 2},
        {"flat", "-Y 1 +X 2\n", {128, 128, 128, 129, 128, 128, 128, 129}, 2, 1},
    };
    // A hang ends the process instead of the test run.
    alarm(20);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = Join(Bytes(header + c.size_line), c.pixels);
        const TDecoded decoded = Decode(file);
        ASSERT_EQ(decoded.status, kImageDecoded);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.pixels, std::vector<uint8_t>(decoded.pixels.size(), 255));
        for (size_t size = file.size() - c.pixels.size(); size < file.size(); ++size)
            EXPECT_EQ(Decode(std::span<const uint8_t>(file.data(), size)).status, kImageRefused) << size;
    }
    std::vector<uint8_t> zero_count = Join(Bytes(header + cases[0].size_line), row, row);
    zero_count.insert(zero_count.end() - row.size() + 4, 0);
    EXPECT_EQ(Decode(zero_count).status, kImageRefused);
    alarm(0);
}

TEST(ImageDecode, ImagesStbRefusesGoOnToDdsAndAreRefused) {
    // Above the dimension cap, and a PNG cut inside its data.
    std::vector<uint8_t> too_wide = Join(Bytes("P5\n16385 1\n255\n"), std::vector<uint8_t>(16385, 9));
    EXPECT_EQ(Decode(too_wide).status, kImageRefused);
    // stb returns an image of no rows for this one.
    EXPECT_EQ(Decode(Bytes("P5 3 0 255 ")).status, kImageRefused);
    uint8_t rgba[4 * 4 * 4] = {};
    uint8_t* png = nullptr;
    int32_t png_size = 0;
    ASSERT_EQ(EncodeRgbaPng(rgba, 4, 4, &png, &png_size), kPngEncoded);
    // The closing IEND chunk of a PNG takes 12 bytes, so removing 20 also cuts into the chunk
    // before it.
    std::vector<uint8_t> cut(png, png + png_size - 20);
    std::free(png);
    EXPECT_EQ(Decode(cut).status, kImageRefused);
}

TEST(ImageDecode, TgaTexturesOfTheTestModelsDecode) {
    std::vector<std::string> paths;
    // If dpkg or the package is missing, the command prints nothing to its output and the list
    // stays empty, which leads to the skip below.
    if (FILE* list = popen("dpkg -L assimp-testmodels 2>/dev/null", "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, list) != nullptr) {
            std::string path(line);
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
                path.pop_back();
            }
            std::string lower = path;
            for (char& ch : lower) {
                // std::tolower is undefined for negative values other than EOF, and a plain char
                // above 127 may be negative, hence the cast.
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            }
            if (lower.size() > 4 && lower.ends_with(".tga")) {
                // The suffix is compared in lower case, but the path is kept as listed, because
                // file names are case-sensitive here.
                paths.push_back(path);
            }
        }
        pclose(list);
    }
    if (paths.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 18 bytes is the length of a TGA header, so bytes 12 to 15 can be read below. A file that
        // could not be opened gives an empty vector and fails here too.
        ASSERT_GE(file.size(), 18u);
        TDecoded decoded = Decode(file);
        ASSERT_EQ(decoded.status, kImageDecoded);
        // The TGA header gives the sides at bytes 12 to 15.
        EXPECT_EQ(decoded.width, file[12] | file[13] << 8);
        // The sides are little-endian and the shift binds tighter than the or: bytes 0 and 2 give
        // 0 | 2 << 8 = 512.
        EXPECT_EQ(decoded.height, file[14] | file[15] << 8);
    }
}
