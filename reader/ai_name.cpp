// Names of Assimp's nodes, meshes, lights and cameras as the kernel's shared wide strings.
#include "reader/ai_name.h"

#include "base/text_string.h"

JxSharedWString SharedNameOf(const aiString& name) {
    return JxSharedWString::FromTString(TString(name.C_Str()));
}
