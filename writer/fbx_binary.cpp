// Re-serialisation of binary FBX 7500 files: node records parsed with bounds checks and written again.
#include "writer/fbx_binary.h"

#include "writer/header_rewrite.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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

class TFbxRewriter {
public:
    explicit TFbxRewriter(std::string_view in) : in_(in) {}

    [[nodiscard]] bool Run(std::string& out) {
        if (in_.size() < kHeaderBytes || in_.substr(0, kMagic.size()) != kMagic ||
            ReadLittle(in_, kMagic.size(), 4) != kVersion)
            return false;
        out_.assign(in_.substr(0, kHeaderBytes));
        std::size_t at = kHeaderBytes;
        while (!IsNullRecord(in_, at)) {
            if (!Node(at, in_.size(), 0, {}))
                return false;
        }
        at += kRecordHeaderBytes;
        out_.append(kRecordHeaderBytes, '\0');
        // The footer as the library writes it, and nothing after it.
        const std::size_t padding = 16 - (at + kFooterIdBytes) % 16;
        if (in_.size() - at != kFooterIdBytes + padding + kFooterTailBytes)
            return false;
        out_.append(in_.substr(at, kFooterIdBytes));
        out_.append(16 - out_.size() % 16, '\0');
        out_.append(in_.substr(in_.size() - kFooterTailBytes));
        out = std::move(out_);
        return true;
    }

private:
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

        const std::size_t record_at = out_.size();
        out_.append(kRecordHeaderBytes - 1, '\0');
        out_ += static_cast<char>(name_length);
        out_.append(name);
        // The module's creator stands where the library names itself: in the header extension and at the
        // top level.
        const bool creator =
            name == "Creator" && (depth == 0 || (depth == 1 && parent == "FBXHeaderExtension"));
        if (creator && property_count == 1 && property_bytes >= 5 && in_[properties_at] == 'S') {
            const std::string text = FbxCreatorText();
            if (!SkipProperties(properties_at, children_at, 1))
                return false;
            out_ += 'S';
            AppendLittle(out_, text.size(), 4);
            out_ += text;
        } else {
            if (!SkipProperties(properties_at, children_at, property_count))
                return false;
            out_.append(in_.substr(properties_at, property_bytes));
        }
        const std::uint64_t written_properties = out_.size() - (record_at + kRecordHeaderBytes + name_length);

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
            out_.append(kRecordHeaderBytes, '\0');
        PatchLittle(out_, record_at, out_.size());
        PatchLittle(out_, record_at + 8, property_count);
        PatchLittle(out_, record_at + 16, written_properties);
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

    std::string_view in_;
    std::string out_;
};

} // namespace

bool RewriteBinaryFbx(std::string& bytes) {
    return TFbxRewriter(bytes).Run(bytes);
}
