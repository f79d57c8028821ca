// Line reads of at most 255 bytes from a C stream, as the Windows C runtime's line reads give them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// Bytes are characters: nothing is decoded, so a byte from 0x80 up never ends the file early, and Ctrl-Z
// is an ordinary byte.
class TByteLineReader {
public:
    // The longest read; a longer line arrives in pieces.
    static constexpr std::size_t kMaxRead = 255;

    // With translate_crlf, each CR LF pair becomes LF before the bytes are counted (the text mode of the
    // Windows C runtime); a CR on its own stays.
    TByteLineReader(FILE* stream, bool translate_crlf) : stream_(stream), translate_crlf_(translate_crlf) {}

    // Reads up to and including the next LF, kMaxRead bytes, or the end of the file. False when nothing
    // could be read (end of file or a read error).
    [[nodiscard]] bool Read();

    // The last read as a C string sees it: up to its first zero byte. Valid until the next Read.
    [[nodiscard]] std::string_view Line() const { return std::string_view(buffer_); }

private:
    FILE* stream_;
    bool translate_crlf_;
    char buffer_[kMaxRead + 1] = {};
};
