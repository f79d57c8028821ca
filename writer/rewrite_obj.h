// OBJ and MTL files as the library wrote them, with the module's header comment instead of the library's.
#pragma once

#include "writer/rewrite_splice.h"

#include <string>

// The leading run of '#' lines, up to and including the first empty line, becomes ObjHeaderText.
void RewriteObjHeader(std::string& bytes);
// The same as a splice over source; false, with errno set, when source cannot be read.
[[nodiscard]] bool PlanObjHeader(const TByteSource& source, TSplice& splice);
