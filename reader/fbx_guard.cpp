// The passes over FBX files before Assimp parses them: the node tree of a binary file, and the embedded
// images of a text file.
#include "base/fbx_binary_tree.h"
#include "reader/import_guards.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string At(std::size_t offset) {
    return " (byte " + std::to_string(offset) + ")";
}

// Only the walk's checks matter here.
class TCheckOnly final : public TFbxNodeVisitor {
public:
    bool Enter(const TFbxNode&, int, std::string_view) override { return true; }
    void Leave(const TFbxNode&, bool) override {}
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsSpace(char c) {
    return IsBlank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsBase64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Assimp sizes the decoded block from the length and the padding, then decodes without a bound and frees
// the block (keeping its pointer) when the decoder stopped early: both sizes must agree, and be non-zero.
bool IsBase64OfDeclaredSize(std::string_view text) {
    if (text.size() < 2)
        return false;
    const std::size_t padding = (text.back() == '=') + (text[text.size() - 2] == '=');
    const std::size_t whole = text.size() * 3 / 4;
    const std::size_t declared = whole < padding ? 0 : whole - padding;
    const std::size_t data = text.size() - padding;
    for (std::size_t i = 0; i < data; ++i) {
        if (!IsBase64(text[i]))
            return false;
    }
    return declared != 0 && data * 6 / 8 == declared;
}

// The values after a Content key, up to the next key, brace or end: each must be a quoted string of
// well-formed base64.
std::string ContentDamage(std::string_view text, std::size_t at) {
    const std::size_t key_at = at;
    for (;;) {
        while (at < text.size() && (IsSpace(text[at]) || text[at] == ','))
            ++at;
        if (at == text.size() || text[at] == '{' || text[at] == '}')
            return {};
        if (text[at] == ';') { // a comment to the line's end
            while (at < text.size() && text[at] != '\n')
                ++at;
            continue;
        }
        if (text[at] == '"') {
            const std::size_t close = text.find('"', at + 1);
            if (close == std::string_view::npos)
                return {}; // Assimp's tokenizer refuses an open string
            if (!IsBase64OfDeclaredSize(text.substr(at + 1, close - at - 1)))
                return "text FBX: embedded content that is not well-formed base64" + At(at);
            at = close + 1;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !IsSpace(text[end]) && text[end] != ',' && text[end] != '{' &&
               text[end] != '}' && text[end] != '"')
            ++end;
        if (end > at && text[end - 1] == ':')
            return {}; // the next key
        return "text FBX: embedded content with an unquoted value" + At(at) + " after the key" + At(key_at);
    }
}

} // namespace

std::string FindBinaryFbxDamage(std::string_view bytes) {
    if (bytes.size() < kFbxBinaryHeaderBytes)
        return {};
    const auto version = static_cast<std::uint32_t>(ReadFbxLittle(bytes, kFbxBinaryVersionAt, 4));
    const int number_bytes = FbxRecordNumberBytes(version);
    TCheckOnly check;
    std::size_t at = kFbxBinaryHeaderBytes;
    // The top-level list ends, as Assimp reads it, at a zero end offset or at the end of the file.
    while (bytes.size() - at >= static_cast<std::size_t>(number_bytes) &&
           ReadFbxLittle(bytes, at, number_bytes) != 0) {
        const std::size_t record_at = at;
        if (!WalkFbxNode(bytes, at, bytes.size(), number_bytes, kMaxFbxDepth, check))
            return "binary FBX: the node record at byte " + std::to_string(record_at) +
                   ", or one nested in it, does not fit: an end offset, name or property list out of bounds, "
                   "or nesting deeper than " +
                   std::to_string(kMaxFbxDepth);
    }
    return {};
}

std::string FindTextFbxDamage(std::string_view text) {
    constexpr std::string_view kKey = "Content:";
    for (std::size_t found = text.find(kKey); found != std::string_view::npos;
         found = text.find(kKey, found + kKey.size())) {
        // A key stands first on its line.
        std::size_t before = found;
        while (before > 0 && IsBlank(text[before - 1]))
            --before;
        if (before > 0 && text[before - 1] != '\n' && text[before - 1] != '\r')
            continue;
        std::string damage = ContentDamage(text, found + kKey.size());
        if (!damage.empty())
            return damage;
    }
    return {};
}
