// The line and escape rules of unpacked message files.
#include "base/message_lines.h"

#include "base/message_buffers.h"

#include <string>

namespace {

constexpr std::size_t kLinePieceUnits = 1023;
constexpr std::size_t kMessageTextUnits = kMessageBufferUnits - 1;

bool StartsWithNumber(std::u16string_view line, std::u16string_view number) {
    return line.size() > number.size() && line.substr(0, number.size()) == number &&
           line[number.size()] == u':';
}

char16_t Unescaped(char16_t c) {
    switch (c) {
    case u'b':
        return 8;
    case u'f':
        return 12;
    case u'n':
        return 10;
    case u'r':
        return 13;
    case u't':
        return 9;
    case u'v':
        return 11;
    default:
        return c; // backslash itself and any other character
    }
}

// Copies text into out with escapes replaced, at most kMessageTextUnits units, then a zero. A backslash
// as the very last unit stays.
void CopyUnescaped(std::u16string_view text, char16_t* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size() && written < kMessageTextUnits; ++i) {
        char16_t c = text[i];
        if (c == u'\\' && i + 1 < text.size())
            c = Unescaped(text[++i]);
        out[written++] = c;
    }
    out[written] = 0;
}

// One 2-byte little-endian unit; false at the end (an odd last byte is ignored).
bool ReadUnit(FILE* stream, char16_t& unit) {
    int low = std::getc(stream);
    if (low == EOF)
        return false;
    int high = std::getc(stream);
    if (high == EOF)
        return false;
    unit = static_cast<char16_t>(low | (high << 8));
    return true;
}

// The first piece (up to 1023 units, its line feed included) of the next physical line; the rest of a longer
// line is skipped, so no later piece of it can pass for a message line. False at the end of the stream.
bool ReadLineStart(FILE* stream, std::u16string& piece) {
    piece.clear();
    char16_t unit = 0;
    while (piece.size() < kLinePieceUnits && ReadUnit(stream, unit)) {
        piece.push_back(unit);
        if (unit == u'\n')
            return true;
    }
    if (piece.empty())
        return false;
    while (unit != u'\n' && ReadUnit(stream, unit)) {
    }
    return true;
}

} // namespace

const char16_t* ReadFileMessage(FILE* stream, std::u16string_view number) {
    std::rewind(stream);
    std::u16string line;
    while (ReadLineStart(stream, line)) {
        if (line[0] == u'#' || !StartsWithNumber(line, number))
            continue;
        std::u16string_view text = std::u16string_view(line).substr(number.size() + 1);
        if (!text.empty() && text.back() == u'\n') {
            text.remove_suffix(1);
            if (!text.empty() && text.back() == u'\r')
                text.remove_suffix(1);
        }
        char16_t* buffer = TakeMessageBuffer();
        CopyUnescaped(text, buffer);
        return buffer;
    }
    return nullptr;
}
