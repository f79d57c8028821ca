// Binary FBX as the library writes it, serialised again with the module's creator text and the null records
// that its writer leaves out (without them no reader can walk the nested node lists).
#pragma once

#include "writer/rewrite_splice.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The Creator nodes of FBXHeaderExtension and of the top level get FbxCreatorText; every node with
// children gets its closing null record; end offsets and property-list lengths are recomputed. The footer
// follows as the library writes it: footer id, padding to a multiple of 16, the last 144 bytes. False, with
// the bytes unchanged, for anything the bounds-checked parse cannot read.
[[nodiscard]] bool RewriteBinaryFbx(std::string& bytes);
// The same as a splice over bytes (a mapping of the file the library wrote), which the parse reads where
// it walks: the record headers and property lists, not the array data they pass over. The parse goes from
// the front to the back; passed, when given, is told offsets as it moves on, and nothing before one is read
// again (a mapping can let go of those pages).
[[nodiscard]] bool PlanBinaryFbx(std::string_view bytes, TSplice& splice,
                                 const std::function<void(std::size_t)>& passed = {});
