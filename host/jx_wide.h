// Small utilities on zero-terminated UTF-16 text (char16_t), shared by the module, the kernel and the host.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Units before the terminating zero; 0 for null.
inline std::size_t JxWideLength(const char16_t* text) {
    std::size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0)
            ++n;
    }
    return n;
}

// Unit-by-unit order, as wcscmp on Windows; null sorts before every text.
inline int JxWideCompare(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr)
        return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return (*a > *b) - (*a < *b);
}

// Copies text and its zero into out, which holds at least JxWideLength(text) + 1 units.
inline char16_t* JxWideCopy(char16_t* out, const char16_t* text) {
    std::size_t n = JxWideLength(text);
    if (n != 0)
        std::memcpy(out, text, n * sizeof(char16_t));
    out[n] = 0;
    return out;
}

// Widens ASCII text unit by unit into out (capacity units, zero included); bytes above 0x7F become '?'.
// Returns the units written before the zero.
inline std::size_t JxWidenAscii(char16_t* out, std::size_t capacity, const char* text) {
    if (capacity == 0)
        return 0;
    std::size_t n = 0;
    for (; text != nullptr && text[n] != 0 && n + 1 < capacity; ++n) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        out[n] = c < 0x80 ? c : u'?';
    }
    out[n] = 0;
    return n;
}

// Appends the UTF-8 form of text (null: nothing); a lone surrogate becomes U+FFFD. For the kernel and the
// platform layer, which stand apart from the module base and its codec.
inline void JxAppendUtf8(std::string& out, const char16_t* text) {
    for (std::size_t i = 0; text != nullptr && text[i] != 0; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}
