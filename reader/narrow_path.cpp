// Splitting narrow (UTF-8) paths of models and their textures, where '\' and '/' both separate.
#include "reader/narrow_path.h"

namespace {

// Both are ASCII, and UTF-8 never uses such bytes inside a longer character, so a bytewise search
// cannot cut one apart.
constexpr std::string_view kSeparators = "\\/";

} // namespace

std::string DirectoryOf(std::string_view path) {
    std::size_t last = path.find_last_of(kSeparators);
    if (last == std::string_view::npos)
        return {};
    return std::string(path.substr(0, last + 1));
}

std::string FileNameOf(std::string_view path) {
    std::size_t last = path.find_last_of(kSeparators);
    if (last == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(last + 1));
}

std::string BaseNameOf(std::string_view path) {
    // The folder goes first, so a dot in its name is not taken for the extension's: "a.b/model"
    // gives "model".
    std::string name = FileNameOf(path);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}
