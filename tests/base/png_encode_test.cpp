// Tests of PNG encoding in memory and of its growing output buffer.
#include "base/png_encode.h"
#include "base/stb_impl.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

} // namespace

TEST(PngEncode, RgbaAndRgbImagesRoundTripThroughStb) {
    // Alpha differs from pixel to pixel. The third pixel is blue with alpha 0, so the round trip
    // also shows that colour is kept where nothing would be visible.
    const uint8_t rgba[3 * 2 * 4] = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                                     10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
    const uint8_t rgb[3 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    struct TCase {
        const char* name;
        // Both encoders have the same signature, so one loop can run them through this pointer.
        int (*encode)(const uint8_t*, int32_t, int32_t, uint8_t**, int32_t*);
        const uint8_t* pixels;
        int components;
        uint8_t color_type; // IHDR: 6 is RGBA, 2 is RGB without alpha
    };
    const TCase cases[] = {{"rgba", EncodeRgbaPng, rgba, 4, 6}, {"rgb", EncodeRgbPng, rgb, 3, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* png = nullptr;
        int32_t png_size = 0;
        ASSERT_EQ(c.encode(c.pixels, 3, 2, &png, &png_size), kPngEncoded);
        // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum
        // 4), so a real image is longer than 33. The check also covers the reads of bytes 0 to 25
        // below.
        ASSERT_GT(png_size, 33);
        EXPECT_EQ(std::memcmp(png, kPngSignature, 8), 0);
        // The IHDR data start at byte 16: width and height take 8 bytes, the bit depth is byte 24
        // and the colour type byte 25.
        EXPECT_EQ(png[25], c.color_type);

        int width = 0;
        int height = 0;
        uint8_t* decoded = StbDecodeRgba(png, png_size, &width, &height);
        // The caller owns the encoded block. It is released before the next assertion, which may
        // leave the test.
        std::free(png);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        for (int i = 0; i < 6; ++i) {
            for (int channel = 0; channel < 4; ++channel) {
                // An RGB source has no fourth channel, and the decoder must fill it with 255. For
                // RGB pixel 3, channel 1, the index is 3 * 3 + 1 = 10, which holds 20.
                uint8_t expected = channel < c.components ? c.pixels[i * c.components + channel] : 255;
                EXPECT_EQ(decoded[i * 4 + channel], expected) << "pixel " << i << " channel " << channel;
            }
        }
        std::free(decoded);
    }
}

// A piece that does not fit raises the capacity by its own size, and by 1024 more if it is smaller
// than 1024.
TEST(PngEncode, BufferGrowsByThePieceAndTheSlackBelow1024) {
    struct TCase {
        std::vector<int> pieces;
        std::vector<int> capacities; // after each piece
    };
    // In the second case 600 more bytes do not fit into 1024, giving 1024 + 600 + 1024 = 2648. In
    // the fourth, 1 byte after a full block gives 2049, the next 1023 bring used to 2048 and still
    // fit, and 5000 give 2049 + 5000 = 7049.
    const TCase cases[] = {
        {{2000}, {3024}},
        {{600, 600}, {1024, 2648}},
        {{0, -5}, {1024, 1024}},
        {{1024, 1, 1023, 5000}, {1024, 2049, 2049, 7049}},
        // A piece of exactly 1024 that does not fit grows by itself alone.
        {{1, 1024}, {1024, 2048}},
    };
    std::vector<uint8_t> source(10000);
    // The values count up and wrap after 255, so neighbouring bytes differ and a shifted or
    // swapped piece shows in the final comparison.
    std::iota(source.begin(), source.end(), uint8_t{0});
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pieces));
        TPngBuffer buffer;
        ASSERT_TRUE(InitPngBuffer(buffer));
        EXPECT_EQ(buffer.capacity, 1024);
        EXPECT_EQ(buffer.used, 0);
        std::vector<uint8_t> expected;
        size_t offset = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            AppendPngBytes(buffer, source.data() + offset, c.pieces[i]);
            // Pieces of zero or negative size must add nothing. Skipping them here also keeps a
            // negative size out of the iterator arithmetic.
            if (c.pieces[i] > 0) {
                expected.insert(expected.end(), source.begin() + offset,
                                source.begin() + offset + c.pieces[i]);
                offset += c.pieces[i];
            }
            EXPECT_EQ(buffer.capacity, c.capacities[i]) << "after piece " << i;
        }
        EXPECT_FALSE(buffer.failed);
        // Must stop the test on a mismatch, because the next line reads that many bytes from the
        // block.
        ASSERT_EQ(buffer.used, static_cast<int32_t>(expected.size()));
        EXPECT_EQ(std::vector<uint8_t>(buffer.data, buffer.data + buffer.used), expected);
        std::free(buffer.data);
    }
}

TEST(PngEncode, PieceBeyond32BitsFreesTheBlockAndStopsTheBuffer) {
    struct TCase {
        int first;
        int huge;
    };
    // Past INT_MAX in used, and in capacity only (used fits, the grown block would not).
    const TCase cases[] = {{10, INT_MAX}, {0, INT_MAX - 1000}, {2000, INT_MAX - 2000}};
    const uint8_t bytes[2000] = {};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.huge);
        TPngBuffer buffer;
        ASSERT_TRUE(InitPngBuffer(buffer));
        AppendPngBytes(buffer, bytes, c.first);
        // The huge piece is refused before any of it is read.
        AppendPngBytes(buffer, bytes, c.huge);
        EXPECT_TRUE(buffer.failed);
        // The buffer has already released its block, so this test has nothing to free.
        EXPECT_EQ(buffer.data, nullptr);
        // Appending after a failure does nothing, so a series of appends needs only one look at
        // failed at its end.
        AppendPngBytes(buffer, bytes, 5);
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.used, 0);
    }
}

TEST(PngEncode, RefusedSizesReadNoPixelAndLeaveTheOutputs) {
    struct TCase {
        int32_t width, height;
        int components; // 0 for both encoders
    };
    // 65536 * 65536 is 2^32, which becomes 0 in 32 bits, so the product has to be checked in a
    // wider type or by division. For RGBA, 16384 x 8192 gives 65537 * 8192, which is 2^29 + 8192.
    // For RGB, 16384 x 10923 gives 49153 * 10923, which is 27307 past 2^29.
    const TCase cases[] = {
        {0, 1, 0},
        {1, 0, 0},
        {0, 0, 0},
        {-1, 1, 0},
        {1, -1, 0},
        {INT_MIN, 1, 0},
        {65536, 65536, 0},
        {INT_MAX, INT_MAX, 0},
        // Filtered sizes (width * components + 1) * height just past 2^29.
        {16384, 8192, 4},
        {16384, 10923, 3},
        {1, 1 << 28, 0},
    };
    // Four bytes: any pixel read beyond them is a heap overflow under the sanitizer.
    uint8_t* dummy = static_cast<uint8_t*>(std::malloc(4));
    std::memset(dummy, 7, 4);
    uint8_t sentinel_byte = 0;
    for (const TCase& c : cases) {
        for (int components : {4, 3}) {
            // The limit depends on the components: 16384 x 8192 as RGB gives 49153 * 8192, which
            // is below 2^29, so that row holds for RGBA only.
            if (c.components != 0 && c.components != components) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << components);
            auto encode = components == 4 ? EncodeRgbaPng : EncodeRgbPng;
            // The address of a local byte and the size -77 serve as marks. A refusal must leave
            // both as they are, so this pointer is never freed.
            uint8_t* png = &sentinel_byte;
            int32_t png_size = -77;
            EXPECT_EQ(encode(dummy, c.width, c.height, &png, &png_size), kPngRefused);
            EXPECT_EQ(png, &sentinel_byte);
            EXPECT_EQ(png_size, -77);
        }
    }
    uint8_t* png = &sentinel_byte;
    int32_t png_size = -77;
    // A 1 x 1 image is an acceptable size and the dummy block holds its pixel, so in these three
    // calls the null argument alone causes the refusal.
    EXPECT_EQ(EncodeRgbaPng(nullptr, 1, 1, &png, &png_size), kPngRefused);
    EXPECT_EQ(EncodeRgbaPng(dummy, 1, 1, nullptr, &png_size), kPngRefused);
    EXPECT_EQ(EncodeRgbPng(dummy, 1, 1, &png, nullptr), kPngRefused);
    EXPECT_EQ(png, &sentinel_byte);
    EXPECT_EQ(png_size, -77);
    std::free(dummy);
}
