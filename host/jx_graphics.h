// The graphics-attribute record that occurrences and representation items carry: shown, removed, style.
#pragma once

#include "host/jx_base_objects.h"
#include "host/jx_platform.h"

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

// Bits of JxGraphicsFlags::flags, as the cascade reads them.
inline constexpr std::uint16_t kJxGraphicsShown = 0x1;    // clear: hidden
inline constexpr std::uint16_t kJxGraphicsOverride = 0x2; // the inherited style wins below this entity
inline constexpr std::uint16_t kJxGraphicsRemoved = 0x4;

struct JxGraphicsFlags {
    // An index into the global line-style table; -1 names none.
    std::int32_t styleIndex = -1;
    std::uint16_t flags = kJxGraphicsShown;
};

// The module allocates the record from its ordinary heap (plain new) and hangs it on an entity that has none;
// the entity owns it from then on and deletes it with itself. Its layout crosses into the kernel.
struct JxGraphicsAttributes {
    JxGraphicsFlags graphicsFlags;
    JxPhysics physics;
    JxPRCName name;
    std::int64_t value64 = 0;
    std::int32_t value32 = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(JxGraphicsAttributes, graphicsFlags) == 0);
static_assert(offsetof(JxGraphicsAttributes, graphicsFlags.flags) == 4);
static_assert(offsetof(JxGraphicsAttributes, physics) == 8);
static_assert(offsetof(JxGraphicsAttributes, physics.value) == 16);
static_assert(offsetof(JxGraphicsAttributes, name) == 24);
static_assert(offsetof(JxGraphicsAttributes, value64) == 32);
static_assert(offsetof(JxGraphicsAttributes, value32) == 40);
static_assert(sizeof(JxGraphicsAttributes) == 48);
#pragma GCC diagnostic pop

#pragma GCC visibility pop
