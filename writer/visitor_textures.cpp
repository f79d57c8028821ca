// The scene's textures: the pictures of texture applications, PNG and JPEG as they are and others converted
// to PNG, embedded or written to the texture folder or to temporary files.
#include "writer/visitor_occurrence.h"

#include "base/c_holders.h"
#include "base/file_descriptor.h"
#include "base/file_utils.h"
#include "base/image_decode.h"
#include "base/io_and_progress.h"
#include "base/png_encode.h"
#include "host/jx_global_data.h"
#include "host/jx_materials.h"
#include "writer/assimp_names.h"
#include "writer/created_files.h"
#include "writer/texture_folder.h"

#include <assimp/scene.h>
#include <assimp/texture.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Temporary names tried when each one is taken between naming and creation.
constexpr int kTemporaryNameAttempts = 100;

// A picture's bytes as they go into the scene: its own, or the PNG its conversion made.
struct TPreparedPicture {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    int code = 0;
    TMallocPtr<std::uint8_t> png; // from the encoder's malloc
};

bool ReportNotConvertible() {
    gIoAndProgress.error(nullptr, u"Image for textures cannot be converted to png\n");
    return false;
}

// Raw pixels must fill width x height pixels: the encoder would read past a shorter picture.
bool HasPixelBytes(const JxPictureRecord& picture, std::uint64_t components) {
    if (picture.data == nullptr || picture.width <= 0 || picture.height <= 0)
        return false;
    // Both sides are below 2^31, so the product with at most 4 components fits in 64 bits.
    const std::uint64_t needed =
        static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height) * components;
    return needed <= picture.size;
}

bool EncodePng(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, bool with_alpha,
               TPreparedPicture& prepared) {
    std::uint8_t* png = nullptr;
    std::int32_t png_size = 0;
    const int status = with_alpha ? EncodeRgbaPng(pixels, width, height, &png, &png_size)
                                  : EncodeRgbPng(pixels, width, height, &png, &png_size);
    if (status != kPngEncoded)
        return ReportNotConvertible();
    prepared.png.reset(png);
    prepared.bytes = png;
    prepared.size = static_cast<std::uint32_t>(png_size);
    prepared.code = kJxPicturePng;
    return true;
}

// Why a PNG or JPEG picture's bytes cannot pass on as they are; null when they can. They reach the model
// file or its texture file unchanged, under the code's extension or media type, so they must be a whole
// file of that format: the decoder takes any format it knows (BMP bytes would become a .png), hence the
// signature first, and then the full decode, which is what shows a damaged file.
const char16_t* RefusalOfKeptPicture(int code, const std::uint8_t* bytes, std::uint32_t size) {
    if (code == kJxPicturePng && !HasSignature(bytes, size, kPngSignature))
        return u"is not a PNG file";
    if (code == kJxPictureJpeg && !HasSignature(bytes, size, kJpegSignature))
        return u"is not a JPEG file";
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* pixels = nullptr;
    if (DecodeImageToRgba(bytes, size, &width, &height, &pixels) != kImageDecoded)
        return u"cannot be decoded";
    std::free(pixels);
    return nullptr;
}

// False, with the error sent, for a picture that cannot become PNG or JPEG bytes.
bool PreparePicture(const JxPictureRecord& picture, TPreparedPicture& prepared) {
    switch (picture.code) {
    case kJxPicturePng:
    case kJxPictureJpeg:
        prepared.bytes = picture.data;
        prepared.size = picture.size;
        prepared.code = picture.code;
        return true;
    case kJxPictureRgb:
    case kJxPictureRgba: {
        const bool with_alpha = picture.code == kJxPictureRgba;
        if (!HasPixelBytes(picture, with_alpha ? 4 : 3))
            return ReportNotConvertible();
        return EncodePng(picture.data, picture.width, picture.height, with_alpha, prepared);
    }
    default: {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint8_t* pixels = nullptr;
        if (DecodeImageToRgba(picture.data, picture.size, &width, &height, &pixels) != kImageDecoded) {
            gIoAndProgress.error(nullptr, u"Image type not managed for textures \n");
            return false;
        }
        TMallocPtr<std::uint8_t> decoded(pixels);
        return EncodePng(decoded.get(), width, height, true, prepared);
    }
    }
}

// What a model file names a written file by: the bytes of its name on disk, which is how readers of OBJ, MTL
// and FBX look it up (a name holding a file-name byte escape is not UTF-8 there either).
std::string ReferenceBytesOf(const TString& path) {
    std::string bytes;
    return OsPathOf(path, bytes) ? bytes : std::string(BytesOf(path));
}

// A written file or none: a partial file is removed.
bool WriteNewFile(int descriptor, const char* os_path, const std::uint8_t* bytes, std::uint32_t size) {
    TFileDescriptor file(descriptor);
    if (WriteAll(file.Get(), bytes, size) && file.Close())
        return true;
    // The reason goes into the error.
    const int reason = errno;
    file.Reset(-1);
    ::unlink(os_path);
    errno = reason;
    return false;
}

// Whether the name holds a regular file of exactly these bytes. A link is not followed and a pipe not
// waited on: neither is a file the model may use.
bool HoldsBytes(const char* os_path, const std::uint8_t* bytes, std::uint32_t size) {
    const TFileDescriptor file(::open(os_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0)
        return false;
    struct stat status = {};
    bool same = ::fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::uint64_t>(status.st_size) == size;
    std::uint8_t buffer[65536];
    std::uint32_t compared = 0;
    while (same) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // The end must come exactly after the bytes: a file that grew since fstat is another file.
            same = count == 0 && compared == size;
            break;
        }
        const auto length = static_cast<std::uint32_t>(count);
        same = length <= size - compared && std::memcmp(buffer, bytes + compared, length) == 0;
        compared += length;
    }
    return same;
}

// Whether a model file can name the file by this reference: an aiString cut it would name another file.
bool FitsReference(std::string_view reference) {
    return reference.size() <= kMaxAssimpNameBytes;
}

// Writes the new file open at descriptor and, once it is whole, records it in created (when given) as the
// write's own.
bool WriteCreatedFile(int descriptor, const char* os_path, const std::uint8_t* bytes, std::uint32_t size,
                      TCreatedFiles* created) {
    struct stat status = {};
    const bool known = ::fstat(descriptor, &status) == 0;
    if (!WriteNewFile(descriptor, os_path, bytes, size))
        return false;
    if (created != nullptr && known)
        created->Add(os_path, status);
    return true;
}

// How placing a texture file ended.
enum class TPlacedFile { kWritten, kReused, kTaken, kReferenceTooLong, kFailed };

// Creates the file at a name that must be new: whatever holds the name already (another model's picture,
// a link, a folder) is never replaced nor written through, unless it is a regular file of the same bytes,
// which the model then uses as it is (and which stays the user's: it is not recorded in created).
TPlacedFile PlaceFolderFile(const TString& path, const std::uint8_t* bytes, std::uint32_t size,
                            TCreatedFiles* created) {
    std::string os_bytes;
    if (!OsPathOf(path, os_bytes)) {
        errno = EILSEQ;
        return TPlacedFile::kFailed;
    }
    const char* os_path = os_bytes.c_str();
    // The user's output, so the umask decides who may read it, as for the model file beside it.
    const int descriptor = ::open(os_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0)
        return WriteCreatedFile(descriptor, os_path, bytes, size, created) ? TPlacedFile::kWritten
                                                                           : TPlacedFile::kFailed;
    if (errno != EEXIST)
        return TPlacedFile::kFailed;
    return HoldsBytes(os_path, bytes, size) ? TPlacedFile::kReused : TPlacedFile::kTaken;
}

// A new file in the shared temporary directory, created exclusively and never through a link that someone
// planted at the name; a name taken meanwhile gives way to the next one. path receives the name tried last,
// which is also the file's reference. kWritten, kReferenceTooLong (nothing created) or kFailed.
TPlacedFile WriteTemporaryFile(const char* hint, const std::uint8_t* bytes, std::uint32_t size, TString& path,
                               TCreatedFiles* created) {
    const TString prefix("texture");
    const TString extension(hint);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        PYRK::TFileUtils::UniqueTempName(prefix, extension, path);
        std::string os_bytes;
        if (!OsPathOf(path, os_bytes)) {
            errno = ENAMETOOLONG;
            return TPlacedFile::kFailed;
        }
        if (!FitsReference(os_bytes))
            return TPlacedFile::kReferenceTooLong;
        const char* os_path = os_bytes.c_str();
        const int descriptor = ::open(os_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return TPlacedFile::kFailed;
        }
        return WriteCreatedFile(descriptor, os_path, bytes, size, created) ? TPlacedFile::kWritten
                                                                           : TPlacedFile::kFailed;
    }
    return TPlacedFile::kFailed;
}

} // namespace

bool IsTextureApplication(const JxMaterial& material) {
    return material.IsTextureApplication() && material.IsA(JxTextureApplication::kClassId);
}

TTextureChainEnd WalkTextureChain(std::int32_t first, const TTextureChainVisit& visit) {
    const JxGlobalData& data = *gJxGlobalData;
    std::vector<bool> visited(data.materials.Count(), false);
    for (std::int32_t index = first;;) {
        if (static_cast<std::uint32_t>(index) >= data.materials.Count())
            return TTextureChainEnd::kOutsideTable;
        if (visited[static_cast<std::uint32_t>(index)])
            return TTextureChainEnd::kRevisited;
        visited[static_cast<std::uint32_t>(index)] = true;

        JxCountedPtr<JxMaterial> entry;
        data.materials.At(index, entry);
        if (!IsTextureApplication(*entry))
            return TTextureChainEnd::kNotApplication;
        const auto& application = static_cast<const JxTextureApplication&>(*entry);
        if (!visit(entry, application))
            return TTextureChainEnd::kStopped;

        index = application.GetNextTexture();
        if (index == -1)
            return TTextureChainEnd::kLast;
    }
}

bool TAssimpVisitorOccurrence::ExportTextureChain(std::int32_t material_index,
                                                  JxTArray<unsigned>& texture_indices,
                                                  JxObjectArray<JxMatrix>& uv_transforms,
                                                  bool texture_files) {
    const JxGlobalData& data = *gJxGlobalData;
    // Room for a texture of every definition, made once a chain has an entry to look at.
    if (static_cast<std::uint32_t>(material_index) < data.materials.Count() && scene_->mTextures == nullptr &&
        data.textureDefinitions.Count() != 0) {
        scene_->mTextures = new aiTexture*[data.textureDefinitions.Count()]();
        scene_->mNumTextures = 0;
        texture_room_ = data.textureDefinitions.Count();
    }

    const TTextureChainEnd end = WalkTextureChain(
        material_index, [&](const JxCountedPtr<JxMaterial>&, const JxTextureApplication& application) {
            const std::int32_t definition_index = application.GetTextureDefinitionIndex();
            if (static_cast<std::uint32_t>(definition_index) >= data.textureDefinitions.Count())
                return false;
            JxCountedPtr<JxTextureDefinition> definition;
            data.textureDefinitions.At(definition_index, definition);
            if (definition.IsNull())
                return false;

            uv_transforms.Add(definition->GetTextureTransformation().IsNull()
                                  ? JxMatrix()
                                  : definition->GetTransformationMatrix());
            return ExportPicture(*definition, texture_indices, texture_files);
        });
    // A chain that comes back to an application already exported is whole.
    return end == TTextureChainEnd::kLast || end == TTextureChainEnd::kRevisited;
}

bool TAssimpVisitorOccurrence::ExportPicture(const JxTextureDefinition& definition,
                                             JxTArray<unsigned>& texture_indices, bool texture_files) {
    const int picture_index = definition.GetPictureIndex();
    const auto known = texture_indices_.find(picture_index);
    if (known != texture_indices_.end()) {
        texture_indices.Add(known->second);
        return true;
    }
    // Its message was sent once; the picture would fail again.
    if (failed_pictures_.count(picture_index) != 0)
        return false;

    JxPictureRecord picture = {};
    if (!definition.GetPicture(picture))
        return false;
    TPreparedPicture prepared;
    if (!PreparePicture(picture, prepared))
        return false;
    // Bytes kept as they are must be what their code says; others are left out, as a missing picture is.
    const bool kept_as_is = picture.code == kJxPicturePng || picture.code == kJxPictureJpeg;
    const char16_t* refusal =
        kept_as_is ? RefusalOfKeptPicture(picture.code, prepared.bytes, prepared.size) : nullptr;
    if (refusal != nullptr) {
        ReportLeftOut(picture_index, refusal);
        failed_pictures_.insert(picture_index);
        return false;
    }

    unsigned texture_index = 0;
    const int added =
        AddTexture(picture_index, prepared.bytes, prepared.size, prepared.code, texture_index, texture_files);
    if (added != kTextureAdded) {
        if (added == kTextureNotWritten)
            failed_pictures_.insert(picture_index);
        return false;
    }
    texture_indices_[picture_index] = texture_index;
    texture_names_[picture_index] = scene_->mTextures[texture_index]->mFilename.C_Str();
    texture_indices.Add(texture_index);
    return true;
}

void TAssimpVisitorOccurrence::ReportLeftOut(int picture_index, const char16_t* reason) const {
    JxCountedPtr<JxPicture> picture;
    gJxGlobalData->pictures.At(picture_index, picture);
    const char16_t* name = picture.IsNull() ? nullptr : picture->GetName();
    if (name != nullptr && *name != 0)
        gIoAndProgress.warning(nullptr, u"Texture picture %d (%s) %s and is left out\n", picture_index, name,
                               reason);
    else
        gIoAndProgress.warning(nullptr, u"Texture picture %d %s and is left out\n", picture_index, reason);
}

int TAssimpVisitorOccurrence::AddTexture(int picture_index, const std::uint8_t* bytes, std::uint32_t size,
                                         int picture_code, unsigned& texture_index, bool texture_files) {
    const char* hint =
        picture_code == kJxPictureJpeg ? "jpg" : (picture_code == kJxPicturePng ? "png" : nullptr);
    if (hint == nullptr)
        return kTextureCodeRefused;

    // The file first: a texture that cannot be written leaves nothing in the scene.
    std::string file_name;
    if (!texture_files)
        file_name = std::string("*").append(std::to_string(scene_->mNumTextures));
    else if (!WriteTextureFile(picture_index, hint, bytes, size, file_name))
        return kTextureNotWritten;

    ReserveTexture();
    auto texture = std::make_unique<aiTexture>();
    texture->mWidth = size;
    texture->mHeight = 0;
    std::memcpy(texture->achFormatHint, hint, std::strlen(hint) + 1);
    // Whole texels, as Assimp's writers read the bytes through them.
    texture->pcData = new aiTexel[(static_cast<std::size_t>(size) + 3) / 4]();
    if (size != 0)
        std::memcpy(texture->pcData, bytes, size);
    SetAssimpName(texture->mFilename, file_name);

    texture_index = scene_->mNumTextures;
    scene_->mTextures[texture_index] = texture.release();
    ++scene_->mNumTextures;
    return kTextureAdded;
}

bool TAssimpVisitorOccurrence::WriteTextureFile(int picture_index, const char* hint,
                                                const std::uint8_t* bytes, std::uint32_t size,
                                                std::string& file_name) {
    // The write has failed already; more files would only be left behind.
    if (texture_file_failed_)
        return false;
    TString path;
    if (!texture_folder_output_) {
        switch (WriteTemporaryFile(hint, bytes, size, path, created_files_)) {
        case TPlacedFile::kWritten:
            file_name = ReferenceBytesOf(path);
            return true;
        case TPlacedFile::kReferenceTooLong:
            return ReportReferenceTooLong(path);
        default:
            return ReportNotWritten(path.IsEmpty() ? TString("(no temporary name)") : path);
        }
    }

    if (!texture_directory_created_) {
        RecordCreatedFolders(CreateDirectoryPath(absolute_texture_folder_));
        texture_directory_created_ = true;
    }
    const std::string folder_reference = ReferenceBytesOf(texture_folder_);
    TString first_path;
    for (int attempt = 0; attempt < kTextureNameAttempts; ++attempt) {
        // Named by the picture, or by the next free number when another file holds that name.
        const std::string texture_name =
            std::to_string(static_cast<std::int64_t>(picture_index) + attempt) + "." + hint;
        path = absolute_texture_folder_;
        if (has_folder_path_)
            path.Append('/');
        path.Append(texture_name.c_str());
        PYRK::TFileUtils::NormalizePath(path, false);
        if (attempt == 0)
            first_path = path;
        // A later number is no shorter, so the first that does not fit ends the search.
        const std::string reference = folder_reference + texture_name;
        if (!FitsReference(reference))
            return ReportReferenceTooLong(path);
        const TPlacedFile placed = PlaceFolderFile(path, bytes, size, created_files_);
        if (placed == TPlacedFile::kFailed)
            return ReportNotWritten(path);
        if (placed != TPlacedFile::kTaken) {
            file_name = reference;
            return true;
        }
    }
    texture_file_failed_ = true;
    gIoAndProgress.error(nullptr, u"Texture file cannot be written: %s and the %d names after it are taken\n",
                         WideOrEmpty(first_path), kTextureNameAttempts - 1);
    return false;
}

bool TAssimpVisitorOccurrence::ReportNotWritten(const TString& path) {
    const char* reason = std::strerror(errno);
    texture_file_failed_ = true;
    gIoAndProgress.error(nullptr, u"Texture file cannot be written: %s (%S)\n", WideOrEmpty(path), reason);
    return false;
}

bool TAssimpVisitorOccurrence::ReportReferenceTooLong(const TString& path) {
    texture_file_failed_ = true;
    gIoAndProgress.error(nullptr,
                         u"Texture file cannot be written: %s (its reference would exceed %d bytes)\n",
                         WideOrEmpty(path), static_cast<int>(kMaxAssimpNameBytes));
    return false;
}

void TAssimpVisitorOccurrence::RecordCreatedFolders(const std::vector<TString>& folders) {
    if (created_files_ == nullptr)
        return;
    for (const TString& folder : folders) {
        std::string os_path;
        if (OsPathOf(folder, os_path))
            created_files_->Add(os_path);
    }
}

void TAssimpVisitorOccurrence::ReserveTexture() {
    if (scene_->mTextures != nullptr && scene_->mNumTextures < texture_room_)
        return;
    // Grown by one, as the mesh list is: more textures than definitions only come from host data that
    // changed during the write.
    const unsigned room = scene_->mNumTextures + 1;
    auto** grown = new aiTexture*[room]();
    if (scene_->mTextures != nullptr) {
        std::copy(scene_->mTextures, scene_->mTextures + scene_->mNumTextures, grown);
        delete[] scene_->mTextures;
    }
    scene_->mTextures = grown;
    texture_room_ = room;
}
