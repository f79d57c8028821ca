// The node records of binary FBX files, walked with bounds checks.
#include "base/fbx_binary_tree.h"

#include "base/little_endian.h"

bool IsFbxNullRecord(std::string_view bytes, std::size_t at, int number_bytes) {
    const std::size_t header = FbxRecordHeaderBytes(number_bytes);
    return at <= bytes.size() && bytes.size() - at >= header &&
           bytes.substr(at, header).find_first_not_of('\0') == std::string_view::npos;
}

bool FbxPropertiesFill(std::string_view bytes, std::size_t at, std::size_t end, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at >= end)
            return false;
        const char type = bytes[at++];
        std::uint64_t size = 0;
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
            size = 4 + ReadLittle(bytes, at, 4);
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
            size = 12 + ReadLittle(bytes, at + 8, 4);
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

bool WalkFbxNode(std::string_view bytes, std::size_t& at, std::size_t limit, int number_bytes, int max_depth,
                 TFbxNodeVisitor& visitor, int depth, std::string_view parent) {
    const std::size_t header = FbxRecordHeaderBytes(number_bytes);
    if (depth > max_depth || limit > bytes.size() || at > limit || limit - at < header)
        return false;
    TFbxNode node{};
    node.at = at;
    const std::uint64_t end = ReadLittle(bytes, at, number_bytes);
    node.property_count = ReadLittle(bytes, at + number_bytes, number_bytes);
    const std::uint64_t property_bytes = ReadLittle(bytes, at + 2 * number_bytes, number_bytes);
    const std::size_t name_length = static_cast<unsigned char>(bytes[at + header - 1]);
    const std::size_t name_at = at + header;
    if (end > limit || end < name_at || end - name_at < name_length)
        return false;
    node.end = static_cast<std::size_t>(end);
    node.name = bytes.substr(name_at, name_length);
    node.properties_at = name_at + name_length;
    if (property_bytes > node.end - node.properties_at)
        return false;
    node.property_bytes = static_cast<std::size_t>(property_bytes);
    node.children_at = node.properties_at + node.property_bytes;
    if (!FbxPropertiesFill(bytes, node.properties_at, node.children_at, node.property_count) ||
        !visitor.Enter(node, depth, parent))
        return false;

    at = node.children_at;
    bool has_children = false;
    while (at < node.end) {
        // A list already closed is closed once.
        if (IsFbxNullRecord(bytes, at, number_bytes) && node.end - at == header) {
            at = node.end;
            break;
        }
        if (!WalkFbxNode(bytes, at, node.end, number_bytes, max_depth, visitor, depth + 1, node.name))
            return false;
        has_children = true;
    }
    visitor.Leave(node, has_children);
    return true;
}
