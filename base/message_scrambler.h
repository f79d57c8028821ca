// The obfuscation message files are stored in: it keeps casual readers out and is no encryption.
#pragma once

#include <cstddef>
#include <cstdint>

// Its own inverse, and its state runs on over the whole file, so block boundaries do not matter.
class TMessageScrambler {
public:
    void PrepareForNewFile() { state_ = kSeed; }
    void Apply(unsigned char* bytes, std::size_t count);

private:
    static constexpr std::uint32_t kSeed = 0x4D534731;
    std::uint32_t state_ = kSeed;
};
