// Text FBX files as the library wrote them, with the module's creator and embedded contents that decode.
#pragma once

#include <string>

// The first Creator line inside FBXHeaderExtension gets FbxCreatorText. False, unchanged, without one.
[[nodiscard]] bool RewriteTextFbxCreator(std::string& bytes);
// The library's text FBX writer ends the base64 Content of an embedded texture whose size is a multiple of 3
// with "====", which no decoder accepts (Assimp's own reader then corrupts its heap); those four characters
// are removed, which leaves the right encoding.
void RepairTextFbxContent(std::string& bytes);
