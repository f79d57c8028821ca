// Names of Assimp's nodes, meshes, lights and cameras as the kernel's shared wide strings.
#pragma once

#include "host/jx_shared_wstring.h"

#include <assimp/types.h>

// The bytes go through TString's narrow constructor: UTF-8 is kept, other bytes are detected and converted.
[[nodiscard]] JxSharedWString SharedNameOf(const aiString& name);
