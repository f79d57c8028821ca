// Small choices taken from the front of a fuzz input, and the bytes that remain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Every fuzz target defines this; libFuzzer calls it, and so does the replay of saved inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A broken expectation: abort, so that libFuzzer keeps the input and the replay test fails.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            FuzzCheckFailed(#condition, __FILE__, __LINE__);                                                 \
    } while (false)

[[noreturn]] inline void FuzzCheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // 0 once the input is used up.
    std::uint8_t TakeByte() {
        if (used_ == size_)
            return 0;
        return data_[used_++];
    }

    std::uint16_t TakeU16() {
        const std::uint16_t low = TakeByte();
        return static_cast<std::uint16_t>(low | TakeByte() << 8);
    }

    // Up to count bytes.
    std::string_view TakeBytes(std::size_t count) {
        const std::size_t taken = count < size_ - used_ ? count : size_ - used_;
        std::string_view bytes(reinterpret_cast<const char*>(data_ + used_), taken);
        used_ += taken;
        return bytes;
    }

    // A text of up to max_units UTF-16 units, two bytes each, its length taken first.
    std::u16string TakeUtf16(std::size_t max_units) {
        const std::size_t units = TakeByte() % (max_units + 1);
        std::u16string text;
        for (std::size_t i = 0; i < units && used_ < size_; ++i)
            text.push_back(static_cast<char16_t>(TakeU16()));
        return text;
    }

    std::string_view Rest() { return TakeBytes(size_ - used_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};
