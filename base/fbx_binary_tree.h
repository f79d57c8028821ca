// The node records of binary FBX files, walked with bounds checks: a record's end offset, name and
// property list must lie within its parent, and its properties must fill their list exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The magic, two bytes and the 32-bit version.
inline constexpr std::size_t kFbxBinaryHeaderBytes = 27;
inline constexpr std::size_t kFbxBinaryVersionAt = 23;

// The width of a record header's three numbers (end offset, property count, property-list length): 8
// bytes from version 7500 on, 4 before. A name length of one byte follows them.
[[nodiscard]] constexpr int FbxRecordNumberBytes(std::uint32_t version) {
    return version >= 7500 ? 8 : 4;
}
[[nodiscard]] constexpr std::size_t FbxRecordHeaderBytes(int number_bytes) {
    return 3 * static_cast<std::size_t>(number_bytes) + 1;
}

// A record of all zero bytes, which closes a list of children.
[[nodiscard]] bool IsFbxNullRecord(std::string_view bytes, std::size_t at, int number_bytes);

struct TFbxNode {
    std::size_t at;  // the record's first byte
    std::size_t end; // one past its last byte, children included
    std::uint64_t property_count;
    std::size_t properties_at;
    std::size_t property_bytes;
    std::string_view name;
    std::size_t children_at;
};

// Whether count properties fill [at, end) exactly, each of a known type and within the range.
[[nodiscard]] bool FbxPropertiesFill(std::string_view bytes, std::size_t at, std::size_t end,
                                     std::uint64_t count);

class TFbxNodeVisitor {
public:
    // Before the node's children; false ends the walk.
    [[nodiscard]] virtual bool Enter(const TFbxNode& node, int depth, std::string_view parent) = 0;
    // After them; has_children tells whether there was one.
    virtual void Leave(const TFbxNode& node, bool has_children) = 0;

protected:
    ~TFbxNodeVisitor() = default;
};

// Walks the record at `at`, which must end by limit, and its children, depth first; `at` moves past it.
// A list that ends in a null record right at its parent's end is closed there. False for a record that
// does not fit, properties that do not fill their list, nesting deeper than max_depth, or a visitor's
// false.
[[nodiscard]] bool WalkFbxNode(std::string_view bytes, std::size_t& at, std::size_t limit, int number_bytes,
                               int max_depth, TFbxNodeVisitor& visitor, int depth = 0,
                               std::string_view parent = {});
