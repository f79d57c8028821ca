// Re-serialisation of binary FBX 7500 files: node records parsed with bounds checks and written again.
#include "writer/fbx_binary.h"

#include "base/fbx_binary_tree.h"
#include "writer/header_rewrite.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kMagic{"Kaydara FBX Binary  \0\x1a\0", 23};
constexpr std::uint32_t kVersion = 7500;
constexpr int kNumberBytes = FbxRecordNumberBytes(kVersion);
constexpr std::size_t kRecordHeaderBytes = FbxRecordHeaderBytes(kNumberBytes);
constexpr std::size_t kFooterIdBytes = 16;
constexpr std::size_t kFooterTailBytes = 144;
// Deeper than any file the library writes; bounds the recursion.
constexpr int kMaxDepth = 64;

void AppendLittle(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PatchLittle(std::string& out, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The new file as pieces in order: ranges of the old one and short texts of the rewriter's own (record
// headers, null records, the creator, the footer's padding). The file is laid out once, in place, after
// the whole parse has succeeded, so that a large file is not held twice.
class TFbxRewriter final : public TFbxNodeVisitor {
public:
    explicit TFbxRewriter(std::string& bytes) : bytes_(bytes), in_(bytes) {}

    [[nodiscard]] bool Run() {
        if (in_.size() < kFbxBinaryHeaderBytes || in_.substr(0, kMagic.size()) != kMagic ||
            ReadFbxLittle(in_, kFbxBinaryVersionAt, 4) != kVersion)
            return false;
        Copy(0, kFbxBinaryHeaderBytes);
        std::size_t at = kFbxBinaryHeaderBytes;
        while (!IsFbxNullRecord(in_, at, kNumberBytes)) {
            if (!WalkFbxNode(in_, at, in_.size(), kNumberBytes, kMaxDepth, *this))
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

    // The record's header and properties, written again; the walk has checked that they fit.
    bool Enter(const TFbxNode& node, int depth, std::string_view parent) override {
        const std::size_t record_at = out_size_;
        std::string header(kRecordHeaderBytes - 1, '\0');
        header += static_cast<char>(node.name.size());
        header.append(node.name);
        const std::size_t header_at = Literal(header);
        // The module's creator stands where the library names itself: in the header extension and at the
        // top level.
        const bool creator =
            node.name == "Creator" && (depth == 0 || (depth == 1 && parent == "FBXHeaderExtension"));
        if (creator && node.property_count == 1 && node.property_bytes >= 5 &&
            in_[node.properties_at] == 'S') {
            const std::string text = FbxCreatorText();
            std::string property = "S";
            AppendLittle(property, text.size(), 4);
            property += text;
            Literal(property);
        } else {
            Copy(node.properties_at, node.property_bytes);
        }
        const std::uint64_t written_properties =
            out_size_ - (record_at + kRecordHeaderBytes + node.name.size());
        open_.push_back(TOpenRecord{header_at, written_properties});
        return true;
    }

    // Every node with children gets its closing null record; then the header's numbers are known.
    void Leave(const TFbxNode& node, bool has_children) override {
        if (has_children)
            Literal(std::string(kRecordHeaderBytes, '\0'));
        const TOpenRecord record = open_.back();
        open_.pop_back();
        PatchLittle(literals_, record.header_at, out_size_);
        PatchLittle(literals_, record.header_at + 8, node.property_count);
        PatchLittle(literals_, record.header_at + 16, record.written_properties);
    }

    // A record whose children are being written: where its header text lies, and its new property bytes.
    struct TOpenRecord {
        std::size_t header_at;
        std::uint64_t written_properties;
    };

    std::string& bytes_;
    std::string_view in_; // the old file, until LayOut
    std::vector<TPiece> pieces_;
    std::vector<TOpenRecord> open_;
    std::string literals_;
    std::size_t out_size_ = 0;
};

} // namespace

bool RewriteBinaryFbx(std::string& bytes) {
    return TFbxRewriter(bytes).Run();
}
