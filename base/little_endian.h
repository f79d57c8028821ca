// Little-endian numbers in byte strings, as the binary FBX, glTF and 3DS containers store theirs.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The unsigned number of width bytes (1 to 8) at `at`; the caller has checked that they are there.
[[nodiscard]] inline std::uint64_t ReadLittle(std::string_view bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

[[nodiscard]] inline std::uint32_t ReadLittle32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(ReadLittle(bytes, at, 4));
}

// Appends the low width bytes (1 to 8) of value.
inline void AppendLittle(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The low width bytes (1 to 8) of value, on their own.
[[nodiscard]] inline std::string LittleBytes(std::uint64_t value, int width) {
    std::string bytes;
    AppendLittle(bytes, value, width);
    return bytes;
}

// Overwrites the width bytes at `at`, which must be there, with the low width bytes of value.
inline void PatchLittle(std::string& out, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// IEEE 754 floats and doubles, by their bits.
[[nodiscard]] inline float ReadLittleFloat(std::string_view bytes, std::size_t at) {
    return std::bit_cast<float>(ReadLittle32(bytes, at));
}
[[nodiscard]] inline double ReadLittleDouble(std::string_view bytes, std::size_t at) {
    return std::bit_cast<double>(ReadLittle(bytes, at, 8));
}
inline void AppendLittleFloat(std::string& out, float value) {
    AppendLittle(out, std::bit_cast<std::uint32_t>(value), 4);
}
inline void AppendLittleDouble(std::string& out, double value) {
    AppendLittle(out, std::bit_cast<std::uint64_t>(value), 8);
}
