// Re-serialisation of binary FBX 7500 files: node records parsed with bounds checks and written again.
#include "writer/fbx_binary.h"

#include "writer/header_rewrite.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kMagic{"Kaydara FBX Binary  \0\x1a\0", 23};
constexpr std::uint32_t kVersion = 7500;
constexpr std::size_t kHeaderBytes = 27;
// End offset, property count, property-list length (8 bytes each from version 7500), name length.
constexpr std::size_t kRecordHeaderBytes = 25;
constexpr std::size_t kFooterIdBytes = 16;
constexpr std::size_t kFooterTailBytes = 144;
// Deeper than any file the library writes; bounds the recursion.
constexpr int kMaxDepth = 64;

std::uint64_t ReadLittle(std::string_view bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void AppendLittle(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PatchLittle(std::string& out, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool IsNullRecord(std::string_view bytes, std::size_t at) {
    return bytes.size() - at >= kRecordHeaderBytes &&
           bytes.substr(at, kRecordHeaderBytes).find_first_not_of('\0') == std::string_view::npos;
}

// The new file as pieces in order: ranges of the old one and short texts of the rewriter's own (record
// headers, null records, the creator, the footer's padding). The file is laid out once, in place, after
// the whole parse has succeeded, so that a large file is not held twice.
class TFbxRewriter {
public:
    explicit TFbxRewriter(std::string& bytes) : bytes_(bytes), in_(bytes) {}

    [[nodiscard]] bool Run() {
        if (in_.size() < kHeaderBytes || in_.substr(0, kMagic.size()) != kMagic ||
            ReadLittle(in_, kMagic.size(), 4) != kVersion)
            return false;
        Copy(0, kHeaderBytes);
        std::size_t at = kHeaderBytes;
        while (!IsNullRecord(in_, at)) {
            if (!Node(at, in_.size(), 0, {}))
                return false;
        }
        Copy(at, kRecordHeaderBytes);
        at += kRecordHeaderBytes;
        // The footer as the library writes it, and nothing after it.
        const std::size_t padding = 16 - (at + kFooterIdBytes) % 16;
        if (in_.size() - at != kFooterIdBytes + padding + kFooterTailBytes)
            return false;
        Copy(at, kFooterIdBytes);
        Literal(std::string(16 - out_size_ % 16, '\0'));
        Copy(in_.size() - kFooterTailBytes, kFooterTailBytes);
        LayOut();
        return true;
    }

private:
    struct TPiece {
        std::size_t out_at;
        std::size_t from; // in the old file, or in literals_ for a text of our own
        std::size_t length;
        bool literal;
    };

    void Copy(std::size_t from, std::size_t length) {
        if (length == 0)
            return;
        pieces_.push_back(TPiece{out_size_, from, length, false});
        out_size_ += length;
    }

    // The text's offset in literals_, for patching.
    std::size_t Literal(std::string_view text) {
        const std::size_t from = literals_.size();
        literals_.append(text);
        pieces_.push_back(TPiece{out_size_, from, text.size(), true});
        out_size_ += text.size();
        return from;
    }

    // Every piece keeps its order, so a range that moves left can go front to back and one that moves right
    // back to front without overwriting bytes still to be moved; the texts go in last.
    void LayOut() {
        if (out_size_ > bytes_.size())
            bytes_.resize(out_size_);
        char* data = bytes_.data();
        for (const TPiece& piece : pieces_) {
            if (!piece.literal && piece.out_at < piece.from)
                std::memmove(data + piece.out_at, data + piece.from, piece.length);
        }
        for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece) {
            if (!piece->literal && piece->out_at > piece->from)
                std::memmove(data + piece->out_at, data + piece->from, piece->length);
        }
        for (const TPiece& piece : pieces_) {
            if (piece.literal)
                std::memcpy(data + piece.out_at, literals_.data() + piece.from, piece.length);
        }
        bytes_.resize(out_size_);
    }

    // The node record at `at`, which must end by `limit`; `at` moves past it.
    [[nodiscard]] bool Node(std::size_t& at, std::size_t limit, int depth, std::string_view parent) {
        if (depth > kMaxDepth || limit - at < kRecordHeaderBytes)
            return false;
        const std::uint64_t end = ReadLittle(in_, at, 8);
        const std::uint64_t property_count = ReadLittle(in_, at + 8, 8);
        const std::uint64_t property_bytes = ReadLittle(in_, at + 16, 8);
        const std::size_t name_length = static_cast<unsigned char>(in_[at + 24]);
        const std::size_t name_at = at + kRecordHeaderBytes;
        if (end > limit || end < name_at || end - name_at < name_length)
            return false;
        const std::string_view name = in_.substr(name_at, name_length);
        const std::size_t properties_at = name_at + name_length;
        if (property_bytes > end - properties_at)
            return false;
        const std::size_t children_at = properties_at + property_bytes;

        const std::size_t record_at = out_size_;
        std::string header(kRecordHeaderBytes - 1, '\0');
        header += static_cast<char>(name_length);
        header.append(name);
        const std::size_t header_at = Literal(header);
        // The module's creator stands where the library names itself: in the header extension and at the
        // top level.
        const bool creator =
            name == "Creator" && (depth == 0 || (depth == 1 && parent == "FBXHeaderExtension"));
        if (creator && property_count == 1 && property_bytes >= 5 && in_[properties_at] == 'S') {
            const std::string text = FbxCreatorText();
            if (!SkipProperties(properties_at, children_at, 1))
                return false;
            std::string property = "S";
            AppendLittle(property, text.size(), 4);
            property += text;
            Literal(property);
        } else {
            if (!SkipProperties(properties_at, children_at, property_count))
                return false;
            Copy(properties_at, property_bytes);
        }
        const std::uint64_t written_properties = out_size_ - (record_at + kRecordHeaderBytes + name_length);

        at = children_at;
        bool has_children = false;
        while (at < end) {
            // A list already closed (by another writer) is closed once.
            if (IsNullRecord(in_, at) && end - at == kRecordHeaderBytes) {
                at = end;
                break;
            }
            if (!Node(at, end, depth + 1, name))
                return false;
            has_children = true;
        }
        if (has_children)
            Literal(std::string(kRecordHeaderBytes, '\0'));
        PatchLittle(literals_, header_at, out_size_);
        PatchLittle(literals_, header_at + 8, property_count);
        PatchLittle(literals_, header_at + 16, written_properties);
        return true;
    }

    // Checks that count properties fill [at, end) exactly.
    [[nodiscard]] bool SkipProperties(std::size_t at, std::size_t end, std::uint64_t count) const {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (at >= end)
                return false;
            const char type = in_[at++];
            std::size_t size = 0;
            switch (type) {
            case 'C':
                size = 1;
                break;
            case 'Y':
                size = 2;
                break;
            case 'I':
            case 'F':
                size = 4;
                break;
            case 'D':
            case 'L':
                size = 8;
                break;
            case 'S':
            case 'R':
                if (end - at < 4)
                    return false;
                size = 4 + ReadLittle(in_, at, 4);
                break;
            case 'f':
            case 'd':
            case 'l':
            case 'i':
            case 'b':
            case 'c':
            case 'a':
                // Count, encoding, byte length, then the bytes (compressed or not).
                if (end - at < 12)
                    return false;
                size = 12 + ReadLittle(in_, at + 8, 4);
                break;
            default:
                return false;
            }
            if (size > end - at)
                return false;
            at += size;
        }
        return at == end;
    }

    std::string& bytes_;
    std::string_view in_; // the old file, until LayOut
    std::vector<TPiece> pieces_;
    std::string literals_;
    std::size_t out_size_ = 0;
};

} // namespace

bool RewriteBinaryFbx(std::string& bytes) {
    return TFbxRewriter(bytes).Run();
}
