// Decoding of single DXT1, DXT3 and DXT5 (S3TC) blocks into 4 x 4 RGBA pixels.
#include "base/dxt.h"

namespace {

// Fields are assembled from bytes: blocks come at any alignment, and a cast read would be misaligned.
std::uint16_t ReadU16(const std::uint8_t* bytes) {
    // The low byte comes first: 00 F8 reads as 0xF800, full red in 5-6-5.
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t ReadU32(const std::uint8_t* bytes) {
    // Each byte is widened before it is shifted; as an int, a top byte of 0x80 or more would reach
    // the sign bit.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Channels are wider than a byte because the weighted sums in Mix reach 765.
struct TRgb {
    unsigned red, green, blue;
};

// Exact rounding of v * 255 / 31 and v * 255 / 63 in integers.
unsigned Expand5(unsigned v) {
    // A shift and an add replace the division by 31. For v = 16, t is 4096 and (4096 + 128) >> 5
    // is 132, from 131.6.
    unsigned t = v * 255 + 16;
    return (t + (t >> 5)) >> 5;
}

unsigned Expand6(unsigned v) {
    // For v = 32, t is 8192 and (8192 + 128) >> 6 is 130, from 129.5.
    unsigned t = v * 255 + 32;
    return (t + (t >> 6)) >> 6;
}

TRgb ExpandRgb565(std::uint16_t color) {
    return {Expand5(color >> 11), Expand6((color >> 5) & 0x3F), Expand5(color & 0x1F)};
}

// The division truncates: 255 and 0 mixed 2 to 1 give 170, and 1 to 2 give 85.
TRgb Mix(const TRgb& a, unsigned a_weight, const TRgb& b, unsigned b_weight) {
    unsigned total = a_weight + b_weight;
    return {(a.red * a_weight + b.red * b_weight) / total, (a.green * a_weight + b.green * b_weight) / total,
            (a.blue * a_weight + b.blue * b_weight) / total};
}

void FillAlphas(std::uint8_t (&alphas)[16], std::uint8_t value) {
    for (std::uint8_t& alpha : alphas) {
        alpha = value;
    }
}

} // namespace

void DecodeDxtColorBlock(const std::uint8_t* block, std::uint32_t* first, std::size_t row_length,
                         const std::uint8_t (&alphas)[16], TDxtColorMode mode) {
    std::uint16_t color0 = ReadU16(block);
    std::uint16_t color1 = ReadU16(block + 2);
    std::uint32_t indices = ReadU32(block + 4);

    TRgb palette[4];
    palette[0] = ExpandRgb565(color0);
    palette[1] = ExpandRgb565(color1);
    // The raw 16-bit values are compared, not the expanded colours. Equal values select three
    // colours unless mode forbids it.
    if (mode == TDxtColorMode::kAlwaysFourColors || color0 > color1) {
        palette[2] = Mix(palette[0], 2, palette[1], 1);
        palette[3] = Mix(palette[0], 1, palette[1], 2);
    } else {
        palette[2] = Mix(palette[0], 1, palette[1], 1);
        palette[3] = {0, 0, 0};
    }

    for (unsigned k = 0; k < 16; ++k) {
        // Pixels run row by row from the lowest bits: pixel 5 reads bits 10 and 11 and lands in
        // row 1, column 1. row_length counts pixels, not bytes.
        const TRgb& c = palette[(indices >> (2 * k)) & 3];
        first[(k / 4) * row_length + k % 4] =
            PackRgba(static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                     static_cast<std::uint8_t>(c.blue), alphas[k]);
    }
}

void DecodeDxt1Block(const std::uint8_t* block, std::uint32_t* destination, std::size_t row_length) {
    std::uint8_t alphas[16];
    // Index 3 of a three-colour block therefore comes out as opaque black here.
    FillAlphas(alphas, 255);
    DecodeDxtColorBlock(block, destination, row_length, alphas, TDxtColorMode::kByColorOrder);
}

void DecodeDxt1AlphaBlock(const std::uint8_t* block, std::uint32_t* destination, std::size_t row_length) {
    std::uint8_t alphas[16];
    FillAlphas(alphas, 255);
    // Only index 3 of a three-colour block is transparent; a black pixel of a four-colour block is not.
    if (ReadU16(block) <= ReadU16(block + 2)) {
        // The test above has to match the palette choice in DecodeDxtColorBlock, or colour and
        // alpha would disagree about index 3.
        std::uint32_t indices = ReadU32(block + 4);
        for (unsigned k = 0; k < 16; ++k) {
            if (((indices >> (2 * k)) & 3) == 3) {
                alphas[k] = 0;
            }
        }
    }
    DecodeDxtColorBlock(block, destination, row_length, alphas, TDxtColorMode::kByColorOrder);
}

void DecodeDxt3Block(const std::uint8_t* block, std::uint32_t* destination, std::size_t row_length) {
    std::uint8_t alphas[16];
    for (unsigned row = 0; row < 4; ++row) {
        std::uint16_t word = ReadU16(block + 2 * row);
        for (unsigned column = 0; column < 4; ++column) {
            // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255: 8 gives 136 and 15 gives
            // 255.
            alphas[4 * row + column] = static_cast<std::uint8_t>(((word >> (4 * column)) & 0xF) * 17);
        }
    }
    // The colours follow eight alpha bytes and use four colours whatever their order.
    DecodeDxtColorBlock(block + 8, destination, row_length, alphas, TDxtColorMode::kAlwaysFourColors);
}

void DecodeDxt5Block(const std::uint8_t* block, std::uint32_t* destination, std::size_t row_length) {
    unsigned alpha0 = block[0];
    unsigned alpha1 = block[1];
    unsigned table[8] = {alpha0, alpha1};
    if (alpha0 > alpha1) {
        for (unsigned i = 2; i < 8; ++i) {
            // Six blends between the ends: 200 and 60 give 180, 160, 140, 120, 100 and 80.
            table[i] = ((8 - i) * alpha0 + (i - 1) * alpha1) / 7;
        }
    } else {
        for (unsigned i = 2; i < 6; ++i) {
            // Only four blends, as the last two entries are fixed at 0 and 255: 50 and 100 give
            // 60, 70, 80 and 90.
            table[i] = ((6 - i) * alpha0 + (i - 1) * alpha1) / 5;
        }
        table[6] = 0;
        table[7] = 255;
    }

    // The 3-bit indices straddle byte boundaries, so the 48-bit field is read whole.
    std::uint64_t field = 0;
    // The low byte comes first, so pixel 2 takes bits 6 to 8, from the first two bytes.
    for (unsigned i = 0; i < 6; ++i) {
        field |= std::uint64_t{block[2 + i]} << (8 * i);
    }
    std::uint8_t alphas[16];
    for (unsigned k = 0; k < 16; ++k) {
        alphas[k] = static_cast<std::uint8_t>(table[(field >> (3 * k)) & 7]);
    }
    DecodeDxtColorBlock(block + 8, destination, row_length, alphas, TDxtColorMode::kAlwaysFourColors);
}
