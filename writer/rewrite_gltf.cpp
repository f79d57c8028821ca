// glTF files rewritten after the library has written them: the JSON scanned just enough to find the
// members it changes, and the binary container laid out again around the new JSON chunk.
#include "writer/rewrite_gltf.h"

#include "base/little_endian.h"
#include "writer/header_texts.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

// Just enough of JSON to find one member's value: strings are compared as written (the library writes
// plain names), values are skipped by their brackets.
class TJsonScanner {
public:
    explicit TJsonScanner(std::string_view text) : text_(text) {}

    std::size_t Position() const { return pos_; }
    void Seek(std::size_t position) { pos_ = position; }

    void SkipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    bool At(char ch) const { return pos_ < text_.size() && text_[pos_] == ch; }

    // Moves past ch when it is at the position.
    [[nodiscard]] bool Skip(char ch) {
        if (!At(ch))
            return false;
        ++pos_;
        return true;
    }

    // A string at the position: its contents between the quotes; the position moves past it.
    [[nodiscard]] bool ScanString(std::string_view& contents) {
        if (!At('"'))
            return false;
        const std::size_t begin = ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            if (text_[pos_] == '\\')
                ++pos_;
            ++pos_;
        }
        if (pos_ >= text_.size())
            return false;
        contents = text_.substr(begin, pos_ - begin);
        ++pos_;
        return true;
    }

    [[nodiscard]] bool SkipValue() {
        std::string_view ignored;
        if (At('"'))
            return ScanString(ignored);
        if (At('{') || At('[')) {
            int depth = 0;
            do {
                if (pos_ >= text_.size())
                    return false;
                const char ch = text_[pos_];
                if (ch == '"') {
                    if (!ScanString(ignored))
                        return false;
                    continue;
                }
                if (ch == '{' || ch == '[')
                    ++depth;
                else if (ch == '}' || ch == ']')
                    --depth;
                ++pos_;
            } while (depth > 0);
            return true;
        }
        const std::size_t begin = pos_;
        while (pos_ < text_.size() &&
               std::string_view(",}] \t\n\r").find(text_[pos_]) == std::string_view::npos)
            ++pos_;
        return pos_ > begin;
    }

    // In the object at the position, the value of member name: true with the position on that value.
    [[nodiscard]] bool FindMember(std::string_view name) {
        if (!At('{'))
            return false;
        ++pos_;
        SkipSpace();
        if (At('}'))
            return false;
        for (;;) {
            std::string_view key;
            if (!ScanKey(key))
                return false;
            if (key == name)
                return true;
            bool closed = false;
            if (!SkipValue() || !NextMember(closed))
                return false;
        }
    }

    // In the object at the position, the extent of member name, from its key to the end of its value: true
    // with begin and end set; the position moves to the end of the object.
    [[nodiscard]] bool FindMemberExtent(std::string_view name, bool& found, std::size_t& begin,
                                        std::size_t& end) {
        found = false;
        if (!At('{'))
            return false;
        ++pos_;
        SkipSpace();
        if (At('}')) {
            ++pos_;
            return true;
        }
        for (;;) {
            const std::size_t key_begin = pos_;
            std::string_view key;
            if (!ScanKey(key) || !SkipValue())
                return false;
            if (key == name) {
                found = true;
                begin = key_begin;
                end = pos_;
            }
            bool closed = false;
            if (!NextMember(closed))
                return closed;
        }
    }

private:
    // A member's key and its colon: true with the position on the value.
    [[nodiscard]] bool ScanKey(std::string_view& key) {
        if (!ScanString(key))
            return false;
        SkipSpace();
        if (!At(':'))
            return false;
        ++pos_;
        SkipSpace();
        return true;
    }

    // After a member's value: true with the position on the next key. False at the end of the object (closed
    // set, the position past it) and at anything else.
    [[nodiscard]] bool NextMember(bool& closed) {
        SkipSpace();
        closed = At('}');
        if (closed) {
            ++pos_;
            return false;
        }
        if (!At(','))
            return false;
        ++pos_;
        SkipSpace();
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Whether the top-level object has member name; false also for what is not such an object.
[[nodiscard]] bool FindTopLevelMember(std::string_view json, std::string_view name, std::size_t& begin,
                                      std::size_t& end) {
    TJsonScanner scanner(json);
    scanner.SkipSpace();
    bool found = false;
    return scanner.FindMemberExtent(name, found, begin, end) && found;
}

std::string JsonQuoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            quoted += '\\';
            quoted += ch;
        } else if (byte < 0x20) {
            quoted += "\\u00";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 0xF];
        } else {
            quoted += ch;
        }
    }
    return quoted + '"';
}

constexpr std::uint32_t kGlbMagic = 0x46546C67; // "glTF"
constexpr std::uint32_t kGlbJsonChunk = 0x4E4F534A;
constexpr std::uint32_t kGlbBinChunk = 0x004E4942;
constexpr std::size_t kGlbHeaderBytes = 12;
constexpr std::size_t kGlbChunkHeaderBytes = 8;

void PadToFour(std::string& chunk, char fill) {
    chunk.append((4 - chunk.size() % 4) % 4, fill);
}

// Where each element of the top-level "nodes" array opens; false when the array is missing or holds
// anything but objects.
[[nodiscard]] bool FindNodeObjects(std::string_view json, std::vector<std::size_t>& objects) {
    TJsonScanner scanner(json);
    scanner.SkipSpace();
    if (!scanner.FindMember("nodes") || !scanner.Skip('['))
        return false;
    scanner.SkipSpace();
    if (scanner.Skip(']'))
        return true;
    for (;;) {
        if (!scanner.At('{'))
            return false;
        objects.push_back(scanner.Position());
        if (!scanner.SkipValue())
            return false;
        scanner.SkipSpace();
        if (scanner.Skip(']'))
            return true;
        if (!scanner.Skip(','))
            return false;
        scanner.SkipSpace();
    }
}

// The shortest text of each number that reads back as the same float.
std::string MatrixMember(const std::array<float, 16>& columns) {
    std::string member = "\"matrix\":[";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        char number[32];
        const std::to_chars_result written = std::to_chars(number, number + sizeof number, columns[i]);
        if (i != 0)
            member += ',';
        member.append(number, written.ptr);
    }
    return member + ']';
}

} // namespace

bool WriteGltfNodeMatrices(std::string& json, const std::vector<TGltfNodeMatrix>& matrices) {
    if (matrices.empty())
        return true;
    std::vector<std::size_t> objects;
    if (!FindNodeObjects(json, objects))
        return false;
    // Gathered first and inserted from the back, so that every position found stays valid.
    std::vector<std::pair<std::size_t, std::string>> insertions;
    for (const TGltfNodeMatrix& matrix : matrices) {
        if (matrix.node >= objects.size())
            return false;
        TJsonScanner object(json);
        object.Seek(objects[matrix.node]);
        bool found = false;
        std::size_t begin = 0;
        std::size_t end = 0;
        if (!object.FindMemberExtent("matrix", found, begin, end))
            return false;
        if (found)
            continue;
        TJsonScanner inside(json);
        inside.Seek(objects[matrix.node] + 1);
        inside.SkipSpace();
        insertions.emplace_back(objects[matrix.node] + 1,
                                MatrixMember(matrix.columns) + (inside.At('}') ? "" : ","));
    }
    std::sort(insertions.begin(), insertions.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [at, text] : insertions)
        json.insert(at, text);
    return true;
}

bool RewriteGltfGenerator(std::string& json) {
    TJsonScanner scanner(json);
    scanner.SkipSpace();
    if (!scanner.FindMember("asset") || !scanner.FindMember("generator"))
        return false;
    const std::size_t begin = scanner.Position();
    std::string_view old_text;
    if (!scanner.ScanString(old_text))
        return false;
    json.replace(begin, scanner.Position() - begin, JsonQuoted(GltfGeneratorText()));
    return true;
}

bool DropUnusedGltfBuffers(std::string& json) {
    std::size_t begin = 0;
    std::size_t end = 0;
    if (FindTopLevelMember(json, "bufferViews", begin, end))
        return false;
    bool dropped = false;
    // Every member of that name, should the text hold it twice.
    while (FindTopLevelMember(json, "buffers", begin, end)) {
        // The member goes with the comma that joins it to its neighbour.
        const std::size_t after = json.find_first_not_of(" \t\n\r", end);
        if (json[after] == ',') {
            end = json.find_first_not_of(" \t\n\r", after + 1);
        } else {
            const std::size_t comma = json.find_last_not_of(" \t\n\r", begin - 1);
            if (json[comma] == ',')
                begin = comma;
        }
        json.erase(begin, end - begin);
        dropped = true;
    }
    return dropped;
}

bool FindArrayMemberStrings(std::string_view json, std::string_view array, std::string_view member,
                            std::vector<std::pair<std::size_t, std::size_t>>& strings) {
    strings.clear();
    TJsonScanner scanner(json);
    scanner.SkipSpace();
    if (!scanner.FindMember(array))
        return true;
    if (!scanner.At('['))
        return false;
    // Each element through a scanner of its own, over the text from the element on.
    std::size_t at = scanner.Position() + 1;
    for (;;) {
        TJsonScanner element(json.substr(at));
        element.SkipSpace();
        if (element.At(']'))
            return true;
        TJsonScanner object = element;
        if (!element.SkipValue())
            return false;
        std::string_view ignored;
        if (object.FindMember(member) && object.At('"')) {
            const std::size_t begin = object.Position();
            if (!object.ScanString(ignored))
                return false;
            strings.emplace_back(at + begin, at + object.Position());
        }
        element.SkipSpace();
        if (element.At(']'))
            return true;
        if (!element.At(','))
            return false;
        at += element.Position() + 1;
    }
}

bool PlanGlb(const TByteSource& source, const std::vector<TGltfNodeMatrix>& node_matrices, TSplice& splice) {
    const std::size_t size = source.Size();
    std::string head;
    if (size < kGlbHeaderBytes + kGlbChunkHeaderBytes ||
        !source.ReadAt(0, kGlbHeaderBytes + kGlbChunkHeaderBytes, head) ||
        ReadLittle32(head, 0) != kGlbMagic || ReadLittle32(head, 4) != 2 ||
        ReadLittle32(head, kGlbHeaderBytes + 4) != kGlbJsonChunk)
        return false;
    std::size_t at = kGlbHeaderBytes;
    const std::size_t json_length = ReadLittle32(head, at);
    at += kGlbChunkHeaderBytes;
    if (json_length > size - at)
        return false;
    std::string json;
    if (!source.ReadAt(at, json_length, json))
        return false;
    at += json_length;
    // The old padding goes; the rewritten text gets its own.
    json.erase(json.find_last_not_of(' ') + 1);
    if (!RewriteGltfGenerator(json) || !WriteGltfNodeMatrices(json, node_matrices))
        return false;
    const bool buffers_dropped = DropUnusedGltfBuffers(json);
    PadToFour(json, ' ');

    // Magic and version as written; the total follows once every chunk is known.
    std::string start = head.substr(0, 8);
    start.append(4, '\0');
    AppendLittle(start, static_cast<std::uint32_t>(json.size()), 4);
    AppendLittle(start, kGlbJsonChunk, 4);
    start += json;
    const std::size_t start_at = splice.Literal(start);
    std::size_t total = start.size();
    while (at < size) {
        std::string chunk_head;
        if (size - at < kGlbChunkHeaderBytes || !source.ReadAt(at, kGlbChunkHeaderBytes, chunk_head))
            return false;
        const std::size_t length = ReadLittle32(chunk_head, 0);
        const std::uint32_t type = ReadLittle32(chunk_head, 4);
        at += kGlbChunkHeaderBytes;
        const std::size_t held = size - at;
        // The library declares its buffer padded to a multiple of 4 and may write it unpadded: up to three
        // missing bytes are the padding; more is not a file the library wrote.
        if (length > held && (type != kGlbBinChunk || length - held > 3))
            return false;
        const std::size_t taken = length < held ? length : held;
        const std::size_t chunk_at = at;
        at += taken;
        // Its buffer is gone, and nothing pointed into it.
        if (type == kGlbBinChunk && buffers_dropped)
            continue;
        const std::size_t padded = length + (4 - length % 4) % 4;
        std::string header;
        AppendLittle(header, static_cast<std::uint32_t>(padded), 4);
        AppendLittle(header, type, 4);
        splice.Literal(header);
        splice.Copy(chunk_at, taken);
        splice.Literal(std::string(padded - taken, '\0'));
        total += kGlbChunkHeaderBytes + padded;
    }
    if (total > UINT32_MAX)
        return false;
    std::string total_bytes;
    AppendLittle(total_bytes, static_cast<std::uint32_t>(total), 4);
    splice.Patch(start_at + 8, total_bytes);
    return true;
}

bool RewriteGlb(std::string& bytes, const std::vector<TGltfNodeMatrix>& node_matrices) {
    const TStringSource source(bytes);
    TSplice splice;
    if (!PlanGlb(source, node_matrices, splice))
        return false;
    std::string result;
    result.reserve(splice.Size());
    TStringSink sink(result);
    if (!splice.WriteTo(source, sink))
        return false;
    bytes = std::move(result);
    return true;
}
