// Tests of the DXT1, DXT3 and DXT5 block decoders.
#include "base/dxt.h"
#include "tests/support/dds_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Most tests here build a compressed 4x4 block with the helpers of the support header, decode it
// and compare sixteen packed pixels with colours worked out by hand. DecodeAtOddAddress is the
// usual path: it hands over a block, gives the decoder a row length of four and returns the pixels
// in reading order. Expected colours go through PackRgba too, so a whole pixel is compared as one
// word. The last test instead decodes into a larger image and checks only where the pixels land.
// The tests share no state and can run in any order.
struct TRgba {
    uint8_t r, g, b, a;
};

// Colour without alpha, for the DXT3 and DXT5 cases: there the alpha has its own half of the block
// and its own table of expected values.
struct TRgb {
    uint8_t r, g, b;
};

uint32_t Pack(const TRgba& c) {
    return PackRgba(c.r, c.g, c.b, c.a);
}

// Indices 0, 1, 2, 3 from left to right in every row: the index word E4 E4 E4 E4.
constexpr uint8_t kColumnIndices[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

// N must be at least a.size() + b.size(), because std::copy checks no bounds. The callers join an
// 8-byte alpha half and an 8-byte colour half into 16 bytes, alpha first, which is the order the
// DXT3 and DXT5 decoders read.
template <size_t N>
std::array<uint8_t, N> Concat(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    std::array<uint8_t, N> out{};
    std::copy(a.begin(), a.end(), out.begin());
    std::copy(b.begin(), b.end(), out.begin() + a.size());
    return out;
}

// Decodes a block handed at an odd address, so a cast read of its fields is reported.
template <typename TDecode>
std::array<uint32_t, 16> DecodeAtOddAddress(TDecode decode, std::span<const uint8_t> block) {
    ExactBlock exact(block);
    std::array<uint32_t, 16> pixels{};
    // A row length of 4 leaves no gap between rows, so pixel (x, y) ends up at pixels[y * 4 + x].
    decode(exact.data(), pixels.data(), 4);
    return pixels;
}

} // namespace

TEST(Dxt, PackRgbaPutsRedInTheLowByte) {
    EXPECT_EQ(PackRgba(0x11, 0x22, 0x33, 0xFF), 0xFF332211u);
    uint32_t word = PackRgba(1, 2, 3, 4);
    uint8_t bytes[4];
    // Copying the word out shows its order in memory: 0x04030201 gives the bytes 1, 2, 3, 4 on a
    // little-endian host, which is R, G, B, A for code that reads the pixels as bytes.
    std::memcpy(bytes, &word, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
}

TEST(Dxt, Dxt1ColorsFollowTheModeThatTheColorOrderChooses) {
    struct TCase {
        uint16_t c0, c1;
        TRgba colors[4]; // for indices 0 to 3
    };
    // Interpolation works on the expanded 8-bit values and truncates: for 0x0EA3 index 2 has green
    // 2 * 214 / 3 = 142.67, giving 142, and index 3 has 214 / 3 = 71. The same row tells the
    // expansion apart from plain bit replication, which would turn 5-bit 3 into 24 and 6-bit 53
    // into 215.
    const TCase cases[] = {
        // Equal colours: three-colour mode, index 3 is opaque black.
        {0xFFFF, 0xFFFF, {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
        {0xF800, 0x001F, {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        // 5-bit 1 and 3 expand to 8 and 25, 6-bit 53 to 214.
        {0x0EA3, 0x0000, {{8, 214, 25, 255}, {0, 0, 0, 255}, {5, 142, 16, 255}, {2, 71, 8, 255}}},
        // 5-bit 2 expands to 16.
        {0x1000, 0x0000, {{16, 0, 0, 255}, {0, 0, 0, 255}, {10, 0, 0, 255}, {5, 0, 0, 255}}},
        // colour0 < colour1: three-colour mode, index 2 is the halfway colour.
        {0x001F, 0xF800, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 255}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c0 << " " << c.c1);
        std::array<uint32_t, 16> pixels =
            DecodeAtOddAddress(DecodeDxt1Block, Dxt1Block(c.c0, c.c1, kColumnIndices));
        // Every row of the block uses indices 0 to 3 from left to right, so the expected colour
        // depends on the column k % 4 alone.
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(pixels[k], Pack(c.colors[k % 4])) << "pixel " << k;
        }
    }
}

// Ties the block builder to literal bytes. Both colours are stored low byte first, 0xF800 as 00
// F8, followed by one index byte per row. E4 is 11 10 01 00 in binary and the leftmost pixel takes
// the lowest two bits, hence 0, 1, 2, 3.
TEST(Dxt, IndexWordE4GivesEveryRowTheIndicesZeroToThree) {
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    EXPECT_EQ(Dxt1Block(0xF800, 0x001F, kColumnIndices), std::to_array(block));
    // Decodes the literal bytes and not the builder's output, so a mistake in the builder can't
    // hide one in the decoder.
    std::array<uint32_t, 16> pixels = DecodeAtOddAddress(DecodeDxt1Block, block);
    const uint32_t expected[4] = {PackRgba(255, 0, 0, 255), PackRgba(0, 0, 255, 255),
                                  PackRgba(170, 0, 85, 255), PackRgba(85, 0, 170, 255)};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(pixels[k], expected[k % 4]) << "pixel " << k;
    }
}

TEST(Dxt, Dxt1AlphaMakesOnlyThreeColorIndexThreeTransparent) {
    struct TCase {
        uint16_t c0, c1;
        TRgba colors[4];
    };
    // The first row uses the colours of the last row in the opaque DXT1 test. Only index 3
    // differs: the whole word is zero here, while the opaque decoder gives black with alpha 255.
    const TCase cases[] = {
        {0x001F, 0xF800, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        // Four-colour mode: black from index 1 stays opaque.
        {0xF800, 0x0000, {{255, 0, 0, 255}, {0, 0, 0, 255}, {170, 0, 0, 255}, {85, 0, 0, 255}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c0 << " " << c.c1);
        std::array<uint32_t, 16> pixels =
            DecodeAtOddAddress(DecodeDxt1AlphaBlock, Dxt1Block(c.c0, c.c1, kColumnIndices));
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(pixels[k], Pack(c.colors[k % 4])) << "pixel " << k;
        }
    }
}

TEST(Dxt, Dxt3ScalesAlphaNibblesAndAlwaysUsesFourColors) {
    // Row words: nibbles 0, 1, 15, 8 in row 0; 15 everywhere in row 1; 0 in rows 2 and 3.
    const uint8_t alpha_half[8] = {0x10, 0x8F, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    // Each nibble is multiplied by 17, so 15 becomes 255 and 8 becomes 136. The low nibble belongs
    // to the left pixel: byte 0x10 gives 0 then 1, and byte 0x8F gives 15 then 8.
    const uint8_t alphas[16] = {0, 17, 255, 136, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    struct TCase {
        uint16_t c0, c1;
        TRgb colors[4];
    };
    // Both rows would select three-colour mode in DXT1. Here index 2 of the first row is two
    // thirds blue and one third red, (85, 0, 170), not the halfway colour, and index 3 of equal
    // white colours stays white, not black.
    const TCase cases[] = {
        {0x001F, 0xF800, {{0, 0, 255}, {255, 0, 0}, {85, 0, 170}, {170, 0, 85}}},
        {0xFFFF, 0xFFFF, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c0 << " " << c.c1);
        std::array<uint32_t, 16> pixels = DecodeAtOddAddress(
            DecodeDxt3Block, Concat<16>(alpha_half, Dxt1Block(c.c0, c.c1, kColumnIndices)));
        for (int k = 0; k < 16; ++k) {
            const TRgb& rgb = c.colors[k % 4];
            EXPECT_EQ(pixels[k], PackRgba(rgb.r, rgb.g, rgb.b, alphas[k])) << "pixel " << k;
        }
    }
}

TEST(Dxt, Dxt5InterpolatesEightOrSixAlphas) {
    struct TCase {
        uint8_t a0, a1;
        uint8_t alphas[8]; // for indices 0 to 7
    };
    // With a0 > a1, indices 2 to 7 step in sevenths and truncate: index 2 is 6 * 255 / 7 = 218.
    // Otherwise, equal values included, indices 2 to 5 step in fifths, index 2 being 255 / 5 = 51
    // for 0 and 255, while 6 and 7 are fixed at 0 and 255.
    const TCase cases[] = {
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
    };
    // Pixel k takes alpha index k % 8; the colour half is three-colour by order, decoded as four colours.
    const uint8_t alpha_indices[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    const TRgb colors[4] = {{0, 0, 255}, {255, 0, 0}, {85, 0, 170}, {170, 0, 85}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.a0) << " " << int(c.a1));
        std::array<uint32_t, 16> pixels =
            DecodeAtOddAddress(DecodeDxt5Block, Concat<16>(Dxt5AlphaBlock(c.a0, c.a1, alpha_indices),
                                                           Dxt1Block(0x001F, 0xF800, kColumnIndices)));
        for (int k = 0; k < 16; ++k) {
            const TRgb& rgb = colors[k % 4];
            EXPECT_EQ(pixels[k], PackRgba(rgb.r, rgb.g, rgb.b, c.alphas[k % 8])) << "pixel " << k;
        }
    }
}

TEST(Dxt, Dxt5IndicesThatStraddleBytesAreReadWhole) {
    // Pixel 2 has index 7 in bits 6-8 and pixel 5 index 5 in bits 15-17: field 0x281C0.
    const uint8_t only_two_and_five[16] = {0, 0, 7, 0, 0, 5};
    // The index field is stored low byte first: 7 << 6 is 0x1C0 and 5 << 15 is 0x28000. Pixel 2
    // therefore has two bits in the first byte and one in the second, and pixel 5 one bit in the
    // second and two in the third.
    const uint8_t alpha_half[8] = {255, 0, 0xC0, 0x81, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(Dxt5AlphaBlock(255, 0, only_two_and_five), std::to_array(alpha_half));
    std::array<uint32_t, 16> pixels =
        DecodeAtOddAddress(DecodeDxt5Block, Concat<16>(alpha_half, Dxt1Block(0xFFFF, 0xFFFF, {})));
    for (int k = 0; k < 16; ++k) {
        // With end values 255 and 0, index 7 is 255 / 7 = 36 and index 5 is 3 * 255 / 7 = 109. The
        // other pixels have index 0 and take a0.
        uint8_t alpha = k == 2 ? 36 : k == 5 ? 109 : 255;
        EXPECT_EQ(pixels[k], PackRgba(255, 255, 255, alpha)) << "pixel " << k;
    }
}

TEST(Dxt, BlocksLandAtTheirOffsetWithTheRowLengthAndTouchNothingElse) {
    // Can't be mistaken for a decoded pixel: its alpha byte is 0xDE, while the blocks below decode
    // to alpha 0 or 255 only.
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    // Each row is the one above moved by one index, so a row written in another row's place shows
    // up.
    const uint8_t diagonal[16] = {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2};
    std::array<uint8_t, 8> colors = Dxt1Block(0xF800, 0x001F, diagonal);
    std::array<uint8_t, 16> dxt3 = Concat<16>(std::array<uint8_t, 8>{}, colors);
    std::array<uint8_t, 16> dxt5 = Concat<16>(std::array<uint8_t, 8>{255, 0}, colors);
    struct TCase {
        const char* name;
        void (*decode)(const uint8_t*, uint32_t*, size_t);
        // Only a view: the arrays colors, dxt3 and dxt5 must stay alive while the cases are used.
        std::span<const uint8_t> block;
    };
    const TCase cases[] = {{"dxt1", DecodeDxt1Block, colors},
                           {"dxt1 alpha", DecodeDxt1AlphaBlock, colors},
                           {"dxt3", DecodeDxt3Block, dxt3},
                           {"dxt5", DecodeDxt5Block, dxt5}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The tightly packed result serves as the reference, so this test judges position only;
        // the tests above cover the colour values.
        std::array<uint32_t, 16> alone = DecodeAtOddAddress(c.decode, c.block);
        std::vector<uint32_t> image(64, kUntouched);
        ExactBlock exact(c.block);
        // The block's top left pixel goes to x 3, y 2, which is element 2 * 8 + 3 = 19. The row
        // length of 8 counts pixels, not bytes.
        c.decode(exact.data(), image.data() + 2 * 8 + 3, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                bool inside = y >= 2 && y < 6 && x >= 3 && x < 7;
                uint32_t expected = inside ? alone[(y - 2) * 4 + (x - 3)] : kUntouched;
                EXPECT_EQ(image[y * 8 + x], expected) << "x " << x << " y " << y;
            }
        }
    }
}
