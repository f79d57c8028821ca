// Splitting narrow (UTF-8) paths of models and their textures, where '\' and '/' both separate.
#include "reader/narrow_path.h"

std::string BaseNameOf(std::string_view path) {
    // The folder goes first, so a dot in its name is not taken for the extension's: "a.b/model"
    // gives "model".
    std::string name = FileNameOf(path);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}
