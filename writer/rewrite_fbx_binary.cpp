// Re-serialisation of binary FBX 7500 files: node records parsed with bounds checks and written again.
#include "writer/rewrite_fbx_binary.h"

#include "base/fbx_binary_tree.h"
#include "base/little_endian.h"
#include "writer/header_texts.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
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

// The new file as a splice of the old one and short texts of the rewriter's own (record headers, null
// records, the creator, the footer's padding), planned only once the whole parse has succeeded.
class TFbxRewriter final : public TFbxNodeVisitor {
public:
    TFbxRewriter(std::string_view bytes, TSplice& splice, const std::function<void(std::size_t)>& passed)
        : in_(bytes), splice_(splice), passed_(passed) {}

    [[nodiscard]] bool Run() {
        if (in_.size() < kFbxBinaryHeaderBytes || in_.substr(0, kMagic.size()) != kMagic ||
            ReadLittle(in_, kFbxBinaryVersionAt, 4) != kVersion)
            return false;
        splice_.Copy(0, kFbxBinaryHeaderBytes);
        std::size_t at = kFbxBinaryHeaderBytes;
        while (!IsFbxNullRecord(in_, at, kNumberBytes)) {
            if (!WalkFbxNode(in_, at, in_.size(), kNumberBytes, kMaxDepth, *this))
                return false;
        }
        splice_.Copy(at, kRecordHeaderBytes);
        at += kRecordHeaderBytes;
        // The footer as the library writes it, and nothing after it.
        const std::size_t padding = 16 - (at + kFooterIdBytes) % 16;
        if (in_.size() - at != kFooterIdBytes + padding + kFooterTailBytes)
            return false;
        splice_.Copy(at, kFooterIdBytes);
        splice_.Literal(std::string(16 - splice_.Size() % 16, '\0'));
        splice_.Copy(in_.size() - kFooterTailBytes, kFooterTailBytes);
        return true;
    }

private:
    // The record's header and properties, written again; the walk has checked that they fit.
    bool Enter(const TFbxNode& node, int depth, std::string_view) override {
        // From here on the walk reads this record and what follows it; the parent's name lies before, so
        // the top-level record is remembered rather than read again.
        if (passed_)
            passed_(node.at);
        if (depth == 0)
            in_header_extension_ = node.name == "FBXHeaderExtension";
        const std::size_t record_at = splice_.Size();
        std::string header(kRecordHeaderBytes - 1, '\0');
        header += static_cast<char>(node.name.size());
        header.append(node.name);
        const std::size_t header_at = splice_.Literal(header);
        // The module's creator stands where the library names itself: in the header extension and at the
        // top level.
        const bool creator = node.name == "Creator" && (depth == 0 || (depth == 1 && in_header_extension_));
        if (creator && node.property_count == 1 && node.property_bytes >= 5 &&
            in_[node.properties_at] == 'S') {
            const std::string text = FbxCreatorText();
            std::string property = "S";
            AppendLittle(property, text.size(), 4);
            property += text;
            splice_.Literal(property);
        } else {
            splice_.Copy(node.properties_at, node.property_bytes);
        }
        const std::uint64_t written_properties =
            splice_.Size() - (record_at + kRecordHeaderBytes + node.name.size());
        open_.push_back(TOpenRecord{header_at, written_properties});
        return true;
    }

    // Every node with children gets its closing null record; then the header's numbers are known.
    void Leave(const TFbxNode& node, bool has_children) override {
        if (has_children)
            splice_.Literal(std::string(kRecordHeaderBytes, '\0'));
        const TOpenRecord record = open_.back();
        open_.pop_back();
        std::string& literals = splice_.Literals();
        PatchLittle(literals, record.header_at, splice_.Size(), kNumberBytes);
        PatchLittle(literals, record.header_at + kNumberBytes, node.property_count, kNumberBytes);
        PatchLittle(literals, record.header_at + 2 * kNumberBytes, record.written_properties, kNumberBytes);
    }

    // A record whose children are being written: where its header text lies, and its new property bytes.
    struct TOpenRecord {
        std::size_t header_at;
        std::uint64_t written_properties;
    };

    std::string_view in_;
    TSplice& splice_;
    const std::function<void(std::size_t)>& passed_;
    bool in_header_extension_ = false;
    std::vector<TOpenRecord> open_;
};

} // namespace

bool PlanBinaryFbx(std::string_view bytes, TSplice& splice, const std::function<void(std::size_t)>& passed) {
    return TFbxRewriter(bytes, splice, passed).Run();
}

bool RewriteBinaryFbx(std::string& bytes) {
    TSplice splice;
    if (!PlanBinaryFbx(bytes, splice))
        return false;
    std::string result;
    result.reserve(splice.Size());
    TStringSink sink(result);
    if (!splice.WriteTo(TStringSource(bytes), sink))
        return false;
    bytes = std::move(result);
    return true;
}
