// In-memory DDS files and DXT blocks for tests, and a holder that puts a file at an exact, odd address.
#include "tests/support/dds_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kHeaderBytes = 128; // "DDS " and the 124-byte header

// Writes least significant byte first whatever the host's byte order: 0x1000 at offset 108 becomes
// 00 10 00 00. The four bytes must already exist in file, since the indexing is unchecked.
void PutU32(std::vector<uint8_t>& file, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        file[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace

std::vector<uint8_t> MakeDds(const DdsSpec& spec, std::span<const uint8_t> payload) {
    // Sized for the payload at once: GCC 12 takes an insert that grows the vector for a copy past its end
    // (-Warray-bounds).
    std::vector<uint8_t> file(kHeaderBytes + payload.size(), 0);
    std::memcpy(file.data(), "DDS ", 4);
    PutU32(file, 4, spec.headerSize);
    PutU32(file, 8, spec.flags);
    PutU32(file, 12, spec.height);
    PutU32(file, 16, spec.width);
    PutU32(file, 76, 32); // pixel-format size
    PutU32(file, 80, spec.pfFlags);
    std::memcpy(file.data() + 84, spec.fourcc, 4);
    PutU32(file, 88, spec.bpp);
    for (int i = 0; i < 4; ++i) {
        PutU32(file, 92 + 4 * i, spec.masks[i]);
    }
    PutU32(file, 108, 0x1000); // caps: texture
    std::copy(payload.begin(), payload.end(), file.begin() + kHeaderBytes);
    return file;
}

std::array<uint8_t, 8> Dxt1Block(uint16_t c0, uint16_t c1, const uint8_t (&index)[16]) {
    uint32_t word = 0;
    for (int k = 0; k < 16; ++k) {
        // The mask stops a large index from spilling into its neighbours: 5 is stored as 1.
        word |= uint32_t{index[k] & 3u} << (2 * k);
    }
    return {static_cast<uint8_t>(c0),         static_cast<uint8_t>(c0 >> 8),
            static_cast<uint8_t>(c1),         static_cast<uint8_t>(c1 >> 8),
            static_cast<uint8_t>(word),       static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
}

std::array<uint8_t, 8> Dxt5AlphaBlock(uint8_t a0, uint8_t a1, const uint8_t (&index)[16]) {
    uint64_t field = 0;
    for (int k = 0; k < 16; ++k) {
        // Needs 64 bits, because pixel 15 lands in bits 45 to 47.
        field |= uint64_t{index[k] & 7u} << (3 * k);
    }
    std::array<uint8_t, 8> block{a0, a1};
    for (int i = 0; i < 6; ++i) {
        block[2 + i] = static_cast<uint8_t>(field >> (8 * i));
    }
    return block;
}

ExactBlock::ExactBlock(std::span<const uint8_t> bytes)
    : block_(static_cast<uint8_t*>(std::malloc(bytes.size() + 1))), size_(bytes.size()) {
    // An empty span still asks for one byte, so null here means that the allocation failed.
    if (block_ == nullptr) {
        throw std::bad_alloc();
    }
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) {
        std::memcpy(block_ + 1, bytes.data(), bytes.size());
    }
}

ExactBlock::~ExactBlock() {
    std::free(block_);
}
