// The pass over 3DS files before Assimp parses them: the chunk tree, and the counts that Assimp reserves
// or reads before it meets the chunk's end.
#include "reader/import_guards.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kChunkHeaderBytes = 6;
// The chunks the pass descends into: whole file, editor, object (after its name), mesh, keyframer and
// the keyframer's node tags.
constexpr std::uint16_t kMain = 0x4D4D, kMainAlternative = 0x3DC2, kEditor = 0x3D3D, kObject = 0x4000,
                        kTriangleMesh = 0x4100, kKeyframer = 0xB000, kFirstNodeTag = 0xB001,
                        kLastNodeTag = 0xB007;
// Lists with a 16-bit count and their bytes per entry.
constexpr std::uint16_t kVertexList = 0x4110, kFaceList = 0x4120, kTexturePositions = 0x4140;
// Tracks: flags and two unused words (10 bytes), a 32-bit key count, then keys of at least a frame number
// and the spline flags each.
constexpr std::uint16_t kPositionTrack = 0xB020, kRotationTrack = 0xB021, kScaleTrack = 0xB022,
                        kRollTrack = 0xB024;
constexpr std::size_t kTrackHeaderBytes = 14;
constexpr std::size_t kSmallestKeyBytes = 6;

std::uint32_t Little(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::string At(std::size_t offset) {
    return " (byte " + std::to_string(offset) + ")";
}

std::string Hex(std::uint16_t id) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kDigits[id >> shift & 0xF];
    return text;
}

bool IsContainer(std::uint16_t id) {
    return id == kMain || id == kMainAlternative || id == kEditor || id == kObject || id == kTriangleMesh ||
           id == kKeyframer || (id >= kFirstNodeTag && id <= kLastNodeTag);
}

std::string CountDamage(std::uint16_t id, std::uint64_t count, std::size_t at) {
    return "3DS: chunk " + Hex(id) + " counts " + std::to_string(count) + " entries, more than it holds" +
           At(at);
}

// The chunk's own data [from, to), within bounds already.
std::string LeafDamage(std::string_view bytes, std::uint16_t id, std::size_t at, std::size_t from,
                       std::size_t to) {
    const std::size_t data = to - from;
    std::size_t entry_bytes = 0;
    switch (id) {
    case kVertexList:
        entry_bytes = 12;
        break;
    case kFaceList:
        entry_bytes = 8;
        break;
    case kTexturePositions:
        entry_bytes = 8;
        break;
    case kPositionTrack:
    case kRotationTrack:
    case kScaleTrack:
    case kRollTrack: {
        // Assimp reserves the keys at once.
        if (data < kTrackHeaderBytes)
            return {};
        const std::uint64_t keys = Little(bytes, from + 10, 4);
        if (keys > (data - kTrackHeaderBytes) / kSmallestKeyBytes)
            return CountDamage(id, keys, at);
        return {};
    }
    default:
        return {};
    }
    if (data < 2)
        return {};
    const std::uint64_t entries = Little(bytes, from, 2);
    return entries > (data - 2) / entry_bytes ? CountDamage(id, entries, at) : std::string();
}

// The chunks in [from, to), which lie in a parent or the file.
std::string ChunksDamage(std::string_view bytes, std::size_t from, std::size_t to, int depth) {
    std::size_t at = from;
    while (to - at >= kChunkHeaderBytes) {
        const auto id = static_cast<std::uint16_t>(Little(bytes, at, 2));
        const std::uint32_t length = Little(bytes, at + 2, 4);
        if (length < kChunkHeaderBytes || length > to - at)
            return "3DS: chunk " + Hex(id) + " of " + std::to_string(length) + " bytes does not fit " +
                   (depth == 0 ? std::string("the file") : std::string("its parent")) + At(at);
        std::size_t data = at + kChunkHeaderBytes;
        const std::size_t end = at + length;
        std::string damage;
        if (IsContainer(id)) {
            if (id == kObject) {
                // The object's name, ended by a zero byte, comes before its chunks.
                while (data < end && bytes[data] != '\0')
                    ++data;
                data = data < end ? data + 1 : end;
            }
            damage = ChunksDamage(bytes, data, end, depth + 1);
        } else {
            damage = LeafDamage(bytes, id, at, data, end);
        }
        if (!damage.empty())
            return damage;
        at = end;
    }
    return {};
}

} // namespace

std::string Find3dsDamage(std::string_view bytes) {
    // Assimp reads the first chunk alone; what follows it is never looked at.
    if (bytes.size() < kChunkHeaderBytes)
        return {};
    const std::uint32_t length = Little(bytes, 2, 4);
    return ChunksDamage(bytes, 0,
                        length >= kChunkHeaderBytes && length < bytes.size() ? length : bytes.size(), 0);
}
