// The pass over 3DS files before Assimp parses them: the chunk tree, and the counts that Assimp reserves
// or reads before it meets the chunk's end.
#include "base/little_endian.h"
#include "reader/guard_bytes.h"
#include "reader/import_guards.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kChunkHeaderBytes = 6;
// The chunks Assimp's importer descends into, each only in its own parent: the whole file (a first chunk
// of any other id is read as empty), editor and keyframer in it, objects (after their name) in the
// editor, meshes in objects, node tags (not the ambient node 0xB001) in the keyframer.
constexpr std::uint16_t kNoChunk = 0, kMain = 0x4D4D, kEditor = 0x3D3D, kObject = 0x4000,
                        kTriangleMesh = 0x4100, kKeyframer = 0xB000, kFirstNodeTag = 0xB002,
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
    return static_cast<std::uint32_t>(ReadLittle(bytes, at, width));
}

std::string Hex(std::uint16_t id) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kDigits[id >> shift & 0xF];
    return text;
}

// Whether the importer reads the chunk's children when it lies in parent (kNoChunk: the file). Each
// container has one parent, so the walk goes at most four chunks deep.
bool IsContainerIn(std::uint16_t parent, std::uint16_t id) {
    switch (parent) {
    case kNoChunk:
        return id == kMain;
    case kMain:
        return id == kEditor || id == kKeyframer;
    case kEditor:
        return id == kObject;
    case kObject:
        return id == kTriangleMesh;
    case kKeyframer:
        return id >= kFirstNodeTag && id <= kLastNodeTag;
    default:
        return false;
    }
}

std::string CountDamage(std::uint16_t id, std::uint64_t count, std::size_t at) {
    return "3DS: chunk " + Hex(id) + " counts " + std::to_string(count) + " entries, more than it holds" +
           AtByte(at);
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

// The chunks in [from, to), which lie in parent or the file.
std::string ChunksDamage(std::string_view bytes, std::size_t from, std::size_t to, std::uint16_t parent) {
    std::size_t at = from;
    while (to - at >= kChunkHeaderBytes) {
        const auto id = static_cast<std::uint16_t>(Little(bytes, at, 2));
        const std::uint32_t length = Little(bytes, at + 2, 4);
        if (length < kChunkHeaderBytes || length > to - at)
            return "3DS: chunk " + Hex(id) + " of " + std::to_string(length) + " bytes does not fit " +
                   (parent == kNoChunk ? std::string("the file") : std::string("its parent")) + AtByte(at);
        std::size_t data = at + kChunkHeaderBytes;
        const std::size_t end = at + length;
        std::string damage;
        if (IsContainerIn(parent, id)) {
            if (id == kObject) {
                // The object's name, ended by a zero byte, comes before its chunks.
                while (data < end && bytes[data] != '\0')
                    ++data;
                data = data < end ? data + 1 : end;
            }
            damage = ChunksDamage(bytes, data, end, id);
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
    return ChunksDamage(
        bytes, 0, length >= kChunkHeaderBytes && length < bytes.size() ? length : bytes.size(), kNoChunk);
}
