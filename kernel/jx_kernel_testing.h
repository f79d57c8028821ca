// Test hooks of the kernel stand-in (tests and jxhost only, never the module): faults, reset, live counts.
#pragma once

#include "host/jx_platform.h"

#include <cstdint>
#include <string>

class JxModelFile;

#pragma GCC visibility push(default)

enum class JxKernelFault {
    ObjectAllocation,         // JxgMemoryObject::operator new yields null
    ArrayAllocation,          // JxgMemoryObject::operator new[] yields null
    RawBlock,                 // JxgAlloc yields null
    SetTessellation,          // JxRepresentationItem::SetTessellation refuses
    ComputeTessellation,      // JxBrepModel::ComputeTessellation fails
    CreatePicture,            // JxCreatePicture and JxCreatePictureWithSize refuse
    CreateTextureDefinition,  // JxCreateTextureDefinition refuses
    CreateTextureApplication, // JxCreateTextureApplication refuses
    PostProcess,              // JxModelPostProcess::Run yields null
};

// Lets the next skip calls of f pass, then fails count calls.
JX_API void JxKernelFailNext(JxKernelFault f, int count, int skip = 0);
// Clears every fault, empties every global table and forgets the kept callback record.
JX_API void JxKernelReset();
// Objects from JxgMemoryObject::operator new not yet deleted.
JX_API std::int64_t JxKernelLiveObjects();
// Blocks from JxgMemoryObject::operator new[] and JxgAlloc not yet freed.
JX_API std::int64_t JxKernelLiveBlocks();
// The model as text (UTF-8): one indented line per entity in traversal order with its class, name and values,
// the sub-lines of an occurrence's display parameters, lights and cameras and of an item's faces; then the
// count of each global table; last "summary: occurrences=N parts=N items=N triangles=N wires=N points=N
// styles=N pictures=N lights=N cameras=N" (the tree's occurrences, distinct parts and their items, triangles,
// wire segments and points, a shared part counted once; the line-style and picture tables; the lights and
// cameras on the root occurrence).
JX_API std::string JxKernelDump(const JxModelFile& model);

#pragma GCC visibility pop
