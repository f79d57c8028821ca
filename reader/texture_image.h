// Texture images of a read model: embedded textures and files beside the model become pictures.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_materials.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

struct aiScene;
struct aiString;

// Texture path (UTF-8, in byte order) to the picture made for it; one per read file.
using TTextureCache = std::map<std::string, int>;
// Files beside a 3DS model: sub-folder ("" or "textures/") and name, in byte order. Once the folder has been
// scanned the set is never empty (a scan that finds nothing leaves the empty text).
using TTextureCandidates = std::set<std::string>;

// The pictures made here have the kernel's codes for BMP, PNG, JPEG and raw RGBA (host/jx_materials.h), or
// 8 to 20 for an image kind known by its extension.

inline constexpr int kTextureLoaded = 0;
inline constexpr int kTextureNotLoaded = -1;

// The picture of a material's texture path: from the cache, an embedded texture of the scene, or a file
// beside the model (model_directory ends with its separator, or is empty). kTextureLoaded with the picture's
// index, or kTextureNotLoaded with picture_index -1, no picture and no cache entry. 3DS short names are
// first mapped to the files found beside the model (candidates, scanned once per file).
[[nodiscard]] int LoadTextureImage(const aiString& texture_path, int& picture_index, TTextureCache& cache,
                                   const aiScene& scene, const std::string& model_directory,
                                   TTextureCandidates& candidates, bool is3ds);

// The first embedded texture, in scene order, whose file name ends with the path (case matters), after the
// path's leading "./", ".\", "../" and "..\"; -1 when none does.
[[nodiscard]] int FindEmbeddedTexture(std::string_view texture_path, const aiScene& scene);

inline constexpr int kImageCodeKnown = 0;
inline constexpr int kImageCodeUnknown = -1;

// The code of an image kind known by its extension (with its dot, any case): ".emf" 8, ".gif" 10 ... ".dds"
// 20. kImageCodeUnknown, code untouched, for any other extension.
[[nodiscard]] int ImageCodeFromExtension(int& code, std::string_view extension);

// Adds sub_folder + name for every entry of model_directory + sub_folder whose name ends with "." and the
// extension, ignoring ASCII case. A folder that cannot be listed adds nothing.
void FindTextureFiles(TTextureCandidates& candidates, std::string_view model_directory,
                      std::string_view sub_folder, std::string_view extension);

// Whether a 3DS texture path names the candidate in the short forms that format stores: the first 12
// characters of its file name, or its stem cut so that stem and extension make 12; ASCII case ignored.
// An empty candidate never matches.
[[nodiscard]] bool MatchTextureName(std::string_view texture_path, std::string_view candidate);

inline constexpr int kFileRead = 0;
inline constexpr int kFileUnreadable = -1;

// The largest texture file read.
inline constexpr std::uint64_t kMaxTextureFileBytes = std::uint64_t{1} << 30;

// Reads the regular file folder + name (both normalised) whole into bytes, count its size. A name missing
// there is looked up again below folder ignoring case. kFileUnreadable for what is not a regular file, is
// larger than kMaxTextureFileBytes, or cannot be opened or read whole.
[[nodiscard]] int ReadWholeFile(std::string_view folder, std::string_view name, JxTArray<std::uint8_t>& bytes,
                                std::uint32_t& count);
