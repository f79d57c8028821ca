// Where a write puts its texture files: the folder named in the model file and the directory made on disk.
#pragma once

#include "base/text_string.h"

#include <cstddef>
#include <vector>

// Numbers tried in the texture folder for one picture, from its index up: other models' pictures may hold
// the first names.
inline constexpr int kTextureNameAttempts = 10000;

struct TTextureFolder {
    // Prefix of the texture names written into the model file; ends in '/', "./" for no folder. "./" also
    // goes before a relative folder that starts with '-' or a blank, which MTL readers take for an option.
    TString folder;
    // Directory the texture files are written to; a relative folder lies beside the output file. Empty
    // when neither the folder nor the output path names a directory.
    TString absolute_folder;
    // Whether a '/' goes between the absolute folder and a file name.
    bool has_folder_path = false;
};

// Resolves the writer data's texture folder (as the writer data holds it) against the output path (UTF-8),
// in both of which '\' separates. An '@' in the folder stands for the output file's name, whose own '@'
// become '_'.
[[nodiscard]] TTextureFolder ResolveTextureFolder(const TString& folder, const TString& output_path);

// How the model file quotes its texture references.
enum class TReferenceSyntax {
    Mtl,     // the rest of a line: no line break
    TextFbx, // between '"', with no escape
    Any,     // a JSON string or a binary FBX string: any byte
};

// Why a texture reference made of folder (TTextureFolder::folder) and a texture name of up to longest_name
// bytes (0: no texture) cannot be written as the model file's readers read it: a message format taking the
// folder as its one %s argument; null when it can. A reference must fit an aiString (1023 bytes).
[[nodiscard]] const char16_t* RefuseTextureFolder(const TString& folder, TReferenceSyntax syntax,
                                                  std::size_t longest_name);

// Creates the directory path and every missing one above it; the ones it made, outermost first. Failures are
// not looked at: the texture file that then cannot be opened is what gets reported.
std::vector<TString> CreateDirectoryPath(const TString& path);
