// A message file unpacked into a stream: the header checked, the rest unscrambled, the size bounded.
#include "base/message_file_unpack.h"

#include "base/message_file_header.h"
#include "base/message_scrambler.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Reads until count bytes, end of file or an error other than EINTR: the bytes read, or -1.
std::ptrdiff_t ReadFully(int file, unsigned char* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = read(file, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
}

} // namespace

int UnpackMessageFile(int file, FILE* stream, const char16_t* file_key, const char16_t* language) {
    TMessageScrambler scrambler;
    scrambler.PrepareForNewFile();

    unsigned char piece[kMessageHeaderBytes];
    if (ReadFully(file, piece, sizeof(piece)) != static_cast<std::ptrdiff_t>(sizeof(piece)))
        return -1;
    scrambler.Apply(piece, sizeof(piece));
    unsigned char expected[kMessageHeaderBytes];
    if (!BuildMessageFileHeader(file_key, language, expected))
        return -1;
    std::size_t compared = std::strlen(reinterpret_cast<const char*>(expected)) + 1;
    if (std::memcmp(piece, expected, compared) != 0)
        return -1;

    // A failed read or write must not leave a truncated text in force for the module's life. The bound
    // holds here too: the file may have grown since it was opened.
    std::size_t total = sizeof(piece);
    for (;;) {
        std::ptrdiff_t n = ReadFully(file, piece, sizeof(piece));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
        if (total > kMaxMessageFileBytes)
            return -1;
        scrambler.Apply(piece, static_cast<std::size_t>(n));
        if (std::fwrite(piece, 1, static_cast<std::size_t>(n), stream) != static_cast<std::size_t>(n))
            return -1;
        if (n < static_cast<std::ptrdiff_t>(sizeof(piece)))
            break;
    }
    return std::fflush(stream) == 0 ? 0 : -1;
}
