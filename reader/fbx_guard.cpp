// The passes over FBX files before Assimp parses them: the node tree of a binary file, and the embedded
// images of a text file.
#include "base/fbx_binary_tree.h"
#include "base/little_endian.h"
#include "reader/guard_bytes.h"
#include "reader/import_guards.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Only the walk's checks matter here.
class TCheckOnly final : public TFbxNodeVisitor {
public:
    bool Enter(const TFbxNode&, int, std::string_view) override { return true; }
    void Leave(const TFbxNode&, bool) override {}
};

// Token separators as Assimp's text FBX tokenizer has them, taken wide where unsure: a byte that ends a
// token here but not there can only make the pass check more.
bool IsSeparator(char c) {
    return IsAsciiSpace(c) || c == '\0';
}

bool EndsToken(char c) {
    return IsSeparator(c) || c == ',' || c == '{' || c == '}' || c == ':' || c == '"' || c == ';';
}

// A comment runs from ';' to the line's end; it is taken to end at any byte that could end a line.
std::size_t PastComment(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] != '\n' && text[at] != '\r' && text[at] != '\f' && text[at] != '\0')
        ++at;
    return at;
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

// One token of the text as the tokenizer splits it: a quoted string, a run of other bytes (a key when a
// colon follows it at once), or one of , { } :. Separators and comments before it are skipped.
struct TToken {
    enum Kind { End, String, Data, Key, Punctuation, OpenString } kind;
    std::size_t at, end; // the token's bytes, without quotes or the key's colon
    std::size_t next;    // where the next token's search starts
};

TToken NextToken(std::string_view text, std::size_t at) {
    for (;;) {
        while (at < text.size() && IsSeparator(text[at]))
            ++at;
        if (at < text.size() && text[at] == ';') {
            at = PastComment(text, at);
            continue;
        }
        break;
    }
    if (at == text.size())
        return {TToken::End, at, at, at};
    const char c = text[at];
    if (c == '"') {
        const std::size_t close = text.find('"', at + 1);
        if (close == std::string_view::npos)
            return {TToken::OpenString, at, text.size(), text.size()};
        return {TToken::String, at + 1, close, close + 1};
    }
    if (c == ',' || c == '{' || c == '}' || c == ':')
        return {TToken::Punctuation, at, at + 1, at + 1};
    std::size_t end = at;
    while (end < text.size() && !EndsToken(text[end]))
        ++end;
    if (end < text.size() && text[end] == ':')
        return {TToken::Key, at, end, end + 1};
    return {TToken::Data, at, end, end};
}

// The values after a Content key, up to the next key, brace or end: each must be a quoted string of
// well-formed base64. Returns the damage, or empty with `at` on the token that ended the values.
std::string ContentDamage(std::string_view text, std::size_t& at, std::size_t key_at) {
    for (;;) {
        const TToken token = NextToken(text, at);
        switch (token.kind) {
        case TToken::End:
        case TToken::OpenString: // Assimp's tokenizer refuses an open string
        case TToken::Key:
            return {};
        case TToken::Punctuation:
            if (text[token.at] != ',')
                return {};
            break;
        case TToken::String:
            if (!IsBase64OfDeclaredSize(text.substr(token.at, token.end - token.at)))
                return "text FBX: embedded content that is not well-formed base64" + AtByte(token.at - 1);
            break;
        case TToken::Data:
            return "text FBX: embedded content with an unquoted value" + AtByte(token.at) + " after the key" +
                   AtByte(key_at);
        }
        at = token.next;
    }
}

} // namespace

std::string FindBinaryFbxDamage(std::string_view bytes) {
    if (bytes.size() < kFbxBinaryHeaderBytes)
        return {};
    const auto version = static_cast<std::uint32_t>(ReadLittle(bytes, kFbxBinaryVersionAt, 4));
    const int number_bytes = FbxRecordNumberBytes(version);
    TCheckOnly check;
    std::size_t at = kFbxBinaryHeaderBytes;
    // The top-level list ends, as Assimp reads it, at a zero end offset or at the end of the file.
    while (bytes.size() - at >= static_cast<std::size_t>(number_bytes) &&
           ReadLittle(bytes, at, number_bytes) != 0) {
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
    // Every Content key, wherever it stands: the tokenizer does not care about lines.
    std::size_t at = 0;
    for (;;) {
        const TToken token = NextToken(text, at);
        if (token.kind == TToken::End || token.kind == TToken::OpenString)
            return {};
        at = token.next;
        if (token.kind == TToken::Key && text.substr(token.at, token.end - token.at) == "Content") {
            std::string damage = ContentDamage(text, at, token.at);
            if (!damage.empty())
                return damage;
        }
    }
}
