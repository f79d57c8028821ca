// The file references of a written .gltf as URI references.
#include "writer/gltf_uris.h"

#include "base/ascii_case.h"
#include "base/utf_codec.h"
#include "writer/rewrite_gltf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

bool IsKeptRaw(char ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,;=@/").find(ch) != std::string_view::npos;
}

// On a bad digit value holds the digits read so far, so callers use it only after true.
bool ReadHex4(std::string_view text, std::size_t at, std::uint32_t& value) {
    if (at + 4 > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

// The bytes of a JSON string given with its quotes. False for an escape JSON does not have, or a lone
// surrogate.
bool DecodeJsonString(std::string_view quoted, std::string& out) {
    out.clear();
    // Needs both quotes present: a shorter view would make size() - 2 wrap around.
    const std::string_view text = quoted.substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case '"':
        case '\\':
        case '/':
            out += text[i];
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            std::uint32_t unit = 0;
            if (!ReadHex4(text, i + 1, unit))
                return false;
            // Leaves i on the last hex digit; the loop's own increment steps past it.
            i += 4;
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return false;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                std::uint32_t low = 0;
                if (i + 2 >= text.size() || text[i + 1] != '\\' || text[i + 2] != 'u' ||
                    !ReadHex4(text, i + 3, low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                i += 6;
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            char encoded[4];
            char* end = encoded;
            // A JSON escape gives at most U+10FFFF, which takes four bytes.
            if (EncodeUtf8(unit, encoded, sizeof encoded, &end) != kCodecOk)
                return false;
            out.append(encoded, end);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// What the library embeds: "data:" with a media type and base64 bytes.
bool IsDataUri(std::string_view uri) {
    return uri.rfind("data:", 0) == 0 && uri.find(";base64,") != std::string_view::npos;
}

} // namespace

std::string EncodeUriReference(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(name.size());
    bool first_segment = true;
    for (const char ch : name) {
        if (IsKeptRaw(ch) || (ch == ':' && !first_segment)) {
            encoded += ch;
        } else {
            // Without the unsigned cast, a byte from 0x80 up could be negative where char is
            // signed, and index before kHex.
            const auto byte = static_cast<unsigned char>(ch);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
        // Changes only after the current character is handled, so a:b/c:d becomes a%3Ab/c:d.
        first_segment = first_segment && ch != '/';
    }
    return encoded;
}

bool EncodeGltfUris(std::string& json) {
    std::vector<std::pair<std::size_t, std::size_t>> uris;
    for (const std::string_view array : {"buffers", "images"}) {
        std::vector<std::pair<std::size_t, std::size_t>> found;
        if (!FindArrayMemberStrings(json, array, "uri", found))
            return false;
        // The two arrays may stand in either order in the text, so their extents are merged before
        // sorting.
        uris.insert(uris.end(), found.begin(), found.end());
    }
    // From the back, so that the extents still to replace keep their place.
    std::sort(uris.begin(), uris.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Extents index into json, which stays untouched while result changes length.
    std::string result = json;
    std::string name;
    for (const auto& [begin, end] : uris) {
        if (!DecodeJsonString(std::string_view(json).substr(begin, end - begin), name))
            return false;
        // Encoding would turn the scheme's colon into %3A and the embedded data into a file name.
        if (IsDataUri(name))
            continue;
        // The encoded text holds no '"', '\\' or control byte: it needs no JSON escape.
        result.replace(begin, end - begin, '"' + EncodeUriReference(name) + '"');
    }
    json = std::move(result);
    return true;
}
