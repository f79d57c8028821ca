// Line reads of at most 255 bytes from a C stream, as the Windows C runtime's line reads give them.
#include "reader/byte_line_reader.h"

bool TByteLineReader::Read() {
    std::size_t length = 0;
    while (length < kMaxRead) {
        int c = std::fgetc(stream_);
        if (c == EOF)
            break;
        if (c == '\r' && translate_crlf_) {
            int next = std::fgetc(stream_);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, stream_);
        }
        buffer_[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer_[length] = '\0';
    return length != 0;
}
