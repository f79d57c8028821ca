// Texture images of a read model: embedded textures and files beside the model become pictures.
#include "reader/texture_image.h"

#include "base/c_holders.h"
#include "base/file_utils.h"
#include "base/image_decode.h"
#include "base/png_encode.h"
#include "base/text_string.h"
#include "host/jx_global_data.h"
#include "reader/narrow_path.h"
#include "reader/regular_file.h"
#include "reader/texture_lookup.h"

#include <assimp/scene.h>
#include <assimp/texture.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// An aiString holds at most this many bytes.
constexpr std::size_t kMaxTexturePathBytes = MAXLEN - 1;

// What becomes a picture: the bytes, their code, and the size of raw pixels.
struct TTextureImage {
    JxTArray<std::uint8_t> bytes;
    int code = 0;
    // The bytes must be decoded and re-encoded before they become a picture.
    bool needs_conversion = false;
    int width = 0;
    int height = 0;
};

void AssignBytes(JxTArray<std::uint8_t>& bytes, const void* data, std::uint32_t count) {
    bytes.Resize(count);
    if (count != 0)
        std::memcpy(bytes.Data(), data, count);
}

// The paths of this file are the file system's bytes: the model's folder as OsPathOf made it, the reference
// as the model holds it. They are never taken for text of another character set here.
std::string NormalizedPath(std::string_view bytes) {
    TString path;
    path.Assign(std::string(bytes).c_str());
    PYRK::TFileUtils::NormalizePath(path, false);
    return path.IsEmpty() ? std::string() : std::string(path.text);
}

bool StatPath(const std::string& path, struct stat& status) {
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

// Reads the whole regular file at path; opened as a regular file only, since what is there now may not be
// the file seen by stat (a FIFO put in its place would block the open).
int ReadRegularFile(const std::string& path, JxTArray<std::uint8_t>& bytes, std::uint32_t& count) {
    TRegisteredStreamPtr stream(OpenRegularFileAutoClose(PathFromOsBytes(path)));
    if (stream == nullptr)
        return kFileUnreadable;
    struct stat status;
    if (fstat(fileno(stream.get()), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > kMaxTextureFileBytes)
        return kFileUnreadable;
    auto size = static_cast<std::uint32_t>(status.st_size);
    bytes.Resize(size);
    if (size != 0 && std::fread(bytes.Data(), 1, size, stream.get()) != size) {
        bytes.Resize(0);
        return kFileUnreadable;
    }
    count = size;
    return kFileRead;
}

// BMP, PNG and JPEG bytes pass to the kernel as they are only when they begin as such files do, so that a
// text or key that a model names never enters the model as a picture.
bool CarriesSignature(const TTextureImage& image) {
    const auto carries = [&](std::string_view signature) {
        return HasSignature(image.bytes.Data(), image.bytes.Count(), signature);
    };
    switch (image.code) {
    case kJxPictureBmp:
        return carries(kBmpSignature);
    case kJxPicturePng:
        return carries(kPngSignature);
    case kJxPictureJpeg:
        return carries(kJpegSignature);
    default:
        return false;
    }
}

std::string LowerAsciiText(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

// The embedded texture that the path selects: "*N" names texture N, other paths are searched by file name.
// Null when the path goes on to the files.
const aiTexture* SelectEmbeddedTexture(const std::string& path, const aiScene& scene) {
    // A number outside int is no texture's, like one not below the count.
    std::int64_t index = -1;
    bool search = true;
    if (path.starts_with('*')) {
        errno = 0;
        char* end = nullptr;
        long number = std::strtol(path.c_str() + 1, &end, 10);
        if (errno == ERANGE || number < INT_MIN || number > INT_MAX)
            index = INT64_MAX;
        else
            index = number;
        search = index == -1;
    }
    if (search)
        index = FindEmbeddedTexture(path, scene);
    if (index < 0 || index >= static_cast<std::int64_t>(scene.mNumTextures) || scene.mTextures == nullptr)
        return nullptr;
    return scene.mTextures[index];
}

int TakeEmbeddedTexture(const aiTexture& texture, TTextureImage& image) {
    if (texture.pcData == nullptr)
        return kTextureNotLoaded;
    if (texture.mHeight == 0) {
        AssignBytes(image.bytes, texture.pcData, texture.mWidth);
        std::string hint = LowerAsciiText(std::string_view(
            texture.achFormatHint, strnlen(texture.achFormatHint, sizeof(texture.achFormatHint))));
        if (hint.find("jpg") != std::string::npos) {
            image.code = kJxPictureJpeg;
        } else if (hint.find("png") != std::string::npos) {
            image.code = kJxPicturePng;
        } else if (hint.find("bmp") != std::string::npos) {
            image.code = kJxPictureBmp;
        } else {
            // Any other hint ("jpeg", an empty or cut one) is decoded by content.
            image.needs_conversion = true;
            if (ImageCodeFromExtension(image.code, "." + hint) != kImageCodeKnown)
                image.code = 0;
        }
        return kTextureLoaded;
    }
    // Raw texels: blue, green, red, alpha from Assimp, red, green, blue, alpha for the kernel.
    std::uint64_t count = std::uint64_t{texture.mWidth} * texture.mHeight * 4;
    if (count > UINT32_MAX)
        return kTextureNotLoaded;
    image.bytes.Resize(static_cast<std::uint32_t>(count));
    std::uint8_t* pixel = image.bytes.Data();
    for (std::uint64_t i = 0; i < count / 4; ++i, pixel += 4) {
        const aiTexel& texel = texture.pcData[i];
        pixel[0] = texel.r;
        pixel[1] = texel.g;
        pixel[2] = texel.b;
        pixel[3] = texel.a;
    }
    image.code = kJxPictureRgba;
    image.width = static_cast<int>(texture.mWidth);
    image.height = static_cast<int>(texture.mHeight);
    return kTextureLoaded;
}

// A 3DS file names its textures in short forms: the first candidate (in byte order) that the path matches
// replaces it.
void ReplaceShortName(std::string& path, const std::string& model_directory, TTextureCandidates& candidates) {
    if (candidates.empty()) {
        for (std::string_view sub_folder : {"", "textures/"}) {
            for (std::string_view extension : {"jpg", "png", "gif", "dds"})
                FindTextureFiles(candidates, model_directory, sub_folder, extension);
        }
        if (candidates.empty())
            candidates.insert(std::string());
    }
    for (const std::string& candidate : candidates) {
        if (MatchTextureName(path, candidate)) {
            path = candidate.substr(0, kMaxTexturePathBytes);
            return;
        }
    }
}

void SetCodeFromPath(const std::string& path, TTextureImage& image) {
    std::size_t dot = path.rfind('.');
    std::string_view extension =
        dot == std::string::npos ? std::string_view() : std::string_view(path).substr(dot);
    if (EqualIgnoringAsciiCase(extension, ".png")) {
        image.code = kJxPicturePng;
    } else if (EqualIgnoringAsciiCase(extension, ".jpg")) {
        image.code = kJxPictureJpeg;
    } else if (EqualIgnoringAsciiCase(extension, ".bmp")) {
        image.code = kJxPictureBmp;
    } else {
        image.needs_conversion = true;
        if (ImageCodeFromExtension(image.code, extension) != kImageCodeKnown)
            image.code = 0;
    }
}

// Reads the file under the first of the path's names that can be read. A relative path is looked up from the
// model's folder only, so that a file in the working directory never shadows the one beside the model.
bool ReadTextureFile(const std::string& path, const std::string& model_directory, std::string_view suffix,
                     TTextureImage& image) {
    std::uint32_t count = 0;
    std::string name = path + std::string(suffix);
    bool absolute = path.starts_with('/') || path.starts_with('\\');
    if (absolute && ReadWholeFile("", name, image.bytes, count) == kFileRead)
        return true;
    if (ReadWholeFile(model_directory, name, image.bytes, count) == kFileRead)
        return true;
    return ReadWholeFile(model_directory, FileNameOf(path) + std::string(suffix), image.bytes, count) ==
           kFileRead;
}

// The names a file reference is looked up under, in order: its own bytes; without trailing blanks, which
// MTL files made on Windows leave; then, for bytes that are not UTF-8, the text the reader makes of them
// (Latin-1 or Shift-JIS as UTF-8, for files renamed when the model was unpacked), likewise.
std::vector<std::string> ReferenceForms(const std::string& path) {
    std::vector<std::string> forms;
    auto add = [&forms](const std::string& form) {
        if (std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(form);
    };
    auto add_with_trimmed = [&add](const std::string& form) {
        add(form);
        const std::size_t end = form.find_last_not_of(" \t\r\n\v\f");
        if (end != std::string::npos)
            add(form.substr(0, end + 1));
    };
    add_with_trimmed(path);
    const TString text(path.c_str());
    if (!text.IsEmpty())
        add_with_trimmed(text.text);
    return forms;
}

int LoadTextureFileNamed(const std::string& path, const std::string& model_directory, TTextureImage& image) {
    image.code = 0;
    image.needs_conversion = false;
    SetCodeFromPath(path, image);
    if (ReadTextureFile(path, model_directory, "", image))
        return kTextureLoaded;
    // Only a name without a known image extension is tried with one.
    if (image.code != 0)
        return kTextureNotLoaded;
    for (auto [suffix, code] : {std::pair{".png", kJxPicturePng}, std::pair{".jpg", kJxPictureJpeg}}) {
        if (ReadTextureFile(path, model_directory, suffix, image)) {
            image.code = code;
            image.needs_conversion = false;
            return kTextureLoaded;
        }
    }
    return kTextureNotLoaded;
}

int LoadTextureFile(const std::string& path, const std::string& model_directory, TTextureImage& image) {
    for (const std::string& form : ReferenceForms(path)) {
        if (LoadTextureFileNamed(form, model_directory, image) == kTextureLoaded)
            return kTextureLoaded;
    }
    return kTextureNotLoaded;
}

// Decodes the bytes and makes them PNG, or raw RGBA pixels when PNG encoding fails.
int ConvertToPng(TTextureImage& image) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* decoded = nullptr;
    if (image.bytes.Count() == 0 || DecodeImageToRgba(image.bytes.Data(), image.bytes.Count(), &width,
                                                      &height, &decoded) != kImageDecoded)
        return kTextureNotLoaded;
    TMallocPtr<std::uint8_t> pixels(decoded);
    std::uint8_t* encoded = nullptr;
    std::int32_t png_size = 0;
    if (EncodeRgbaPng(pixels.get(), width, height, &encoded, &png_size) == kPngEncoded) {
        TMallocPtr<std::uint8_t> png(encoded);
        AssignBytes(image.bytes, png.get(), static_cast<std::uint32_t>(png_size));
        image.code = kJxPicturePng;
        return kTextureLoaded;
    }
    std::uint64_t count = std::uint64_t(width) * std::uint64_t(height) * 4;
    if (count > UINT32_MAX)
        return kTextureNotLoaded;
    AssignBytes(image.bytes, pixels.get(), static_cast<std::uint32_t>(count));
    image.code = kJxPictureRgba;
    image.width = width;
    image.height = height;
    return kTextureLoaded;
}

int MakePicture(const TTextureImage& image, int& index) {
    if (image.code == kJxPictureBmp || image.code == kJxPicturePng || image.code == kJxPictureJpeg)
        return JxCreatePicture(image.code, image.bytes, index);
    return JxCreatePictureWithSize(image.code, image.bytes, image.width, image.height, index);
}

} // namespace

int LoadTextureImage(const aiString& texture_path, int& picture_index, TTextureCache& cache,
                     const aiScene& scene, const std::string& model_directory, TTextureCandidates& candidates,
                     bool is3ds) {
    picture_index = -1;
    std::string path(texture_path.data, texture_path.length);
    if (auto hit = cache.find(path); hit != cache.end()) {
        picture_index = hit->second;
        return kTextureLoaded;
    }

    TTextureImage image;
    if (const aiTexture* embedded = SelectEmbeddedTexture(path, scene)) {
        if (TakeEmbeddedTexture(*embedded, image) != kTextureLoaded)
            return kTextureNotLoaded;
    } else {
        if (is3ds)
            ReplaceShortName(path, model_directory, candidates);
        if (LoadTextureFile(path, model_directory, image) != kTextureLoaded)
            return kTextureNotLoaded;
    }
    if (image.code != kJxPictureRgba && !image.needs_conversion && !CarriesSignature(image))
        image.needs_conversion = true;
    if (image.needs_conversion && ConvertToPng(image) != kTextureLoaded)
        return kTextureNotLoaded;

    int index = -1;
    if (MakePicture(image, index) != 0)
        return kTextureNotLoaded;
    picture_index = index;
    cache.emplace(path, index);
    JxCountedPtr<JxPicture> picture;
    gJxGlobalData->pictures.At(index, picture);
    picture->SetName(JxSharedWString::FromTString(TString(path.c_str())));
    return kTextureLoaded;
}

int FindEmbeddedTexture(std::string_view texture_path, const aiScene& scene) {
    // Whole tokens only: a name such as ".hidden.png" keeps its dots.
    for (bool skipped = true; skipped;) {
        skipped = false;
        for (std::string_view prefix : {"./", ".\\", "../", "..\\"}) {
            if (texture_path.starts_with(prefix)) {
                texture_path.remove_prefix(prefix.size());
                skipped = true;
            }
        }
    }
    if (scene.mNumTextures == 0 || scene.mTextures == nullptr)
        return -1;
    for (unsigned i = 0; i < scene.mNumTextures && i <= INT_MAX; ++i) {
        const aiTexture* texture = scene.mTextures[i];
        if (texture == nullptr)
            continue;
        std::string_view name(texture->mFilename.data, texture->mFilename.length);
        if (name.ends_with(texture_path))
            return static_cast<int>(i);
    }
    return -1;
}

int ImageCodeFromExtension(int& code, std::string_view extension) {
    static constexpr std::pair<std::string_view, int> kCodes[] = {
        {".emf", 8},  {".gif", 10}, {".tif", 11}, {".pcx", 12}, {".tga", 13}, {".ppm", 14},
        {".iff", 15}, {".fli", 16}, {".rgb", 17}, {".psd", 18}, {".pic", 19}, {".dds", 20},
    };
    for (const auto& [known, known_code] : kCodes) {
        if (EqualIgnoringAsciiCase(extension, known)) {
            code = known_code;
            return kImageCodeKnown;
        }
    }
    return kImageCodeUnknown;
}

void FindTextureFiles(TTextureCandidates& candidates, std::string_view model_directory,
                      std::string_view sub_folder, std::string_view extension) {
    TString folder;
    folder.Assign((std::string(model_directory) + std::string(sub_folder)).c_str());
    PYRK::TFileUtils::NormalizePath(folder, true);
    // An empty model directory is the working directory, as for the files read.
    std::string os_folder = folder.IsEmpty() ? std::string(".") : std::string(folder.text);
    TDirectoryPtr directory(opendir(os_folder.c_str()));
    if (directory == nullptr)
        return;
    const std::string suffix = std::string(".").append(extension);
    while (const dirent* entry = readdir(directory.get())) {
        std::string_view name(entry->d_name);
        if (EndsWithIgnoringAsciiCase(name, suffix))
            candidates.insert(std::string(sub_folder) + std::string(name));
    }
}

bool MatchTextureName(std::string_view texture_path, std::string_view candidate) {
    if (candidate.empty())
        return false;
    std::string name = FileNameOf(candidate);
    std::string_view view(name);
    if (EqualIgnoringAsciiCase(view.substr(0, 12), texture_path))
        return true;
    std::size_t dot = view.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string_view extension = view.substr(dot);
    std::string_view stem = view.substr(0, dot);
    if (extension.size() <= 12)
        stem = stem.substr(0, 12 - extension.size());
    return texture_path.size() == stem.size() + extension.size() &&
           EqualIgnoringAsciiCase(texture_path.substr(0, stem.size()), stem) &&
           EqualIgnoringAsciiCase(texture_path.substr(stem.size()), extension);
}

int ReadWholeFile(std::string_view folder, std::string_view name, JxTArray<std::uint8_t>& bytes,
                  std::uint32_t& count) {
    std::string normal_folder = NormalizedPath(folder);
    std::string normal_name = NormalizedPath(name);
    std::string path = NormalizedPath(normal_folder + normal_name);
    struct stat status;
    if (!StatPath(path, status)) {
        // Files made on Windows rely on its file systems ignoring case.
        if (!FindPathIgnoringCase(normal_folder, normal_name, path) || !StatPath(path, status))
            return kFileUnreadable;
    }
    // Only a regular file: a folder has no size to read, and opening a FIFO blocks.
    if (!S_ISREG(status.st_mode))
        return kFileUnreadable;
    return ReadRegularFile(path, bytes, count);
}
