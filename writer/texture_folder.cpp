// Where a write puts its texture files: the folder named in the model file and the directory made on disk.
#include "writer/texture_folder.h"

#include "base/file_utils.h"
#include "writer/assimp_names.h"

#include <string_view>
#include <utility>

namespace {

using PYRK::TFileUtils;

struct TPathParts {
    TString drive;
    TString directory;
    TString name;
    TString extension;
};

// All four parts empty when the path cannot be split, so a bad folder falls back to the output directory.
TPathParts SplitPathParts(const TString& path) {
    TPathParts parts;
    if (TFileUtils::SplitPath(path, parts.drive, parts.directory, parts.name, parts.extension).code !=
        TError::kSuccess)
        parts = TPathParts();
    return parts;
}

bool EndsWithSeparator(const TString& path) {
    if (path.IsEmpty())
        return false;
    const char last = path.text[path.Length() - 1];
    return last == '/' || last == '\\';
}

void RemoveTrailingSeparators(TString& path) {
    while (EndsWithSeparator(path))
        path.Erase(path.Length() - 1, 1);
}

bool StartsWithSeparator(const TString& path) {
    return !path.IsEmpty() && (path.text[0] == '/' || path.text[0] == '\\');
}

// MTL readers take a texture name that starts with '-' for an option, and drop the blanks before it.
bool ReadsAsOption(const TString& reference) {
    return !reference.IsEmpty() &&
           (reference.text[0] == '-' || reference.text[0] == ' ' || reference.text[0] == '\t');
}

bool HoldsAnyOf(const TString& text, std::string_view bytes) {
    return !text.IsEmpty() && std::string_view(text.text).find_first_of(bytes) != std::string_view::npos;
}

} // namespace

TTextureFolder ResolveTextureFolder(const TString& given_folder, const TString& given_output_path) {
    // The output path is read as every path of the module is: '\' separates.
    TString output_path(given_output_path);
    TFileUtils::NormalizePath(output_path, false);
    TString folder(given_folder);
    RemoveTrailingSeparators(folder);
    if (!folder.IsEmpty())
        folder.Append('/');
    TFileUtils::NormalizePath(folder, false);

    const TPathParts output = SplitPathParts(output_path);
    if (folder.Find('@') >= 0) {
        TString base_name(output.name);
        base_name.ReplaceChar('@', '_');
        folder.ReplaceAll("@", base_name.IsEmpty() ? "" : base_name.text);
    }
    const TPathParts parts = SplitPathParts(folder);

    TTextureFolder result;
    result.absolute_folder.Assign(parts.drive.IsEmpty() ? output.drive : parts.drive);
    if (parts.directory.IsEmpty() || !StartsWithSeparator(parts.directory))
        result.absolute_folder.Append(output.directory);
    result.absolute_folder.Append(parts.directory).Append(parts.name).Append(parts.extension);
    // Normalised as the written file's path is, so that the directory made is the one written into.
    TFileUtils::NormalizePath(result.absolute_folder, false);

    result.has_folder_path = !output.directory.IsEmpty() || !parts.directory.IsEmpty() ||
                             !parts.name.IsEmpty() || !parts.extension.IsEmpty();

    if (folder.IsEmpty())
        folder.Assign(".");
    folder.Append('/');
    TFileUtils::NormalizePath(folder, false);
    result.folder = ReadsAsOption(folder) ? TString("./") + folder : std::move(folder);
    return result;
}

const char16_t* RefuseTextureFolder(const TString& folder, TReferenceSyntax syntax,
                                    std::size_t longest_name) {
    if (longest_name != 0 && folder.Length() + longest_name > kMaxAssimpNameBytes)
        return u"Texture folder too long: a texture reference holds at most 1023 bytes: %s\n";
    if (syntax == TReferenceSyntax::Mtl && HoldsAnyOf(folder, "\r\n"))
        return u"Texture folder with a line break cannot be named in an MTL file: %s\n";
    if (syntax == TReferenceSyntax::TextFbx && HoldsAnyOf(folder, "\""))
        return u"Texture folder with a '\"' cannot be named in a text FBX file: %s\n";
    return nullptr;
}

std::vector<TString> CreateDirectoryPath(const TString& path) {
    if (TFileUtils::Stat(path) == 0)
        return {};
    const TPathParts parts = SplitPathParts(path);
    TString directory(parts.directory);
    RemoveTrailingSeparators(directory);
    std::vector<TString> made;
    if (!directory.IsEmpty())
        made = CreateDirectoryPath(parts.drive + directory);
    if ((!parts.name.IsEmpty() || !parts.extension.IsEmpty()) && TFileUtils::MakeDirectory(path) == 0)
        made.push_back(path);
    return made;
}
