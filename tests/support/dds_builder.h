// In-memory DDS files and DXT blocks for tests, and a holder that puts a file at an exact, odd address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct DdsSpec {
    uint32_t width, height, flags = 0x1 | 0x1000, pfFlags = 0;
    char fourcc[4] = {};
    uint32_t bpp = 0, masks[4] = {}, headerSize = 124;
};

// "DDS ", a 124-byte little-endian header with the given fields (the others 0), then the payload.
std::vector<uint8_t> MakeDds(const DdsSpec& spec, std::span<const uint8_t> payload);

// A DXT1 colour block: both colours, then pixel k's 2-bit index in bits 2k and 2k + 1.
std::array<uint8_t, 8> Dxt1Block(uint16_t c0, uint16_t c1, const uint8_t (&index)[16]);

// A DXT5 alpha half: both alphas, then pixel k's 3-bit index in bits 3k to 3k + 2 of 48 bits.
std::array<uint8_t, 8> Dxt5AlphaBlock(uint8_t a0, uint8_t a1, const uint8_t (&index)[16]);

// A copy of the bytes in a malloc'd block of size + 1, starting at offset 1: the copy lies at an odd
// address and ends exactly where the block ends, so the sanitizers see a one-byte over-read and a
// misaligned cast read (a vector's spare capacity would hide both).
class ExactBlock {
public:
    explicit ExactBlock(std::span<const uint8_t> bytes);
    ~ExactBlock();
    ExactBlock(const ExactBlock&) = delete;
    ExactBlock& operator=(const ExactBlock&) = delete;

    const uint8_t* data() const { return block_ + 1; }
    std::size_t size() const { return size_; }

private:
    uint8_t* block_;
    std::size_t size_;
};
