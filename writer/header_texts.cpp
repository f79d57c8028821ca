// The module's header texts, made from its version.
#include "writer/header_texts.h"

#include "base/format.h"
#include "writer/module_version.h"

#include <cstddef>

std::string ObjHeaderText() {
    return std::string("# File produced by Vandorix ZORBEL Meridane v") + ModuleVersion + "\n\n";
}

std::string FbxCreatorText() {
    return std::string("Vandorix ZORBEL Meridane v") + ModuleVersion;
}

std::string GltfGeneratorText() {
    char text[256];
    const std::ptrdiff_t length =
        Format(text, sizeof text, "File produced by Vandorix ZORBEL Meridane v%s", ModuleVersion);
    return length < 0 ? std::string() : std::string(text);
}
