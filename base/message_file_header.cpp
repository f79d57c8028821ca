// The header block of a message file, built from its key and language.
#include "base/message_file_header.h"

#include "base/format.h"

#include <cstring>

bool BuildMessageFileHeader(const char16_t* file_key, const char16_t* language,
                            unsigned char (&block)[kMessageHeaderBytes]) {
    std::memset(block, 0, sizeof(block));
    char* text = reinterpret_cast<char*>(block);
    std::ptrdiff_t length = Format(text, sizeof(block), "FICHIER de MESSAGES:%S:%S\n", file_key, language);
    if (length < 0 || static_cast<std::size_t>(length) + 1 > sizeof(block)) {
        std::memset(block, 0, sizeof(block));
        return false;
    }
    return true;
}
