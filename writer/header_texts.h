// The module's own texts in the headers of written files, where the library puts its name.
#pragma once

#include <string>

// "# File produced by Vandorix ZORBEL Meridane v24.6.0\n\n".
[[nodiscard]] std::string ObjHeaderText();
// "Vandorix ZORBEL Meridane v24.6.0": the FBX creator.
[[nodiscard]] std::string FbxCreatorText();
// "File produced by Vandorix ZORBEL Meridane v24.6.0": the glTF generator, at most 255 characters.
[[nodiscard]] std::string GltfGeneratorText();
