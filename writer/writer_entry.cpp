// The writers' exported entry points: the model-file writers over one write driver, and the per-entity
// writers that all decline.
#include "writer/writer_entry.h"

#include "base/file_utils.h"
#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "host/jx_global_data.h"
#include "host/jx_materials.h"
#include "writer/created_files.h"
#include "writer/export_scene.h"
#include "writer/scene_build.h"
#include "writer/texture_folder.h"
#include "writer/writer_status.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

int NewEmptyScene(aiScene** out) {
    if (out == nullptr)
        return -1;
    // An exception from the allocation or the constructor becomes -1 here, which lets
    // WriteModelFile return StatusCannotCreateScene; *out is then left as it was.
    try {
        *out = new aiScene();
        return 0;
    } catch (...) {
        return -1;
    }
}

void DeleteScene(aiScene* scene) {
    delete scene;
}

namespace {

// Lets a unique_ptr release the scene through DeleteScene, the counterpart of NewEmptyScene.
struct TSceneDeleter {
    void operator()(aiScene* scene) const { DeleteScene(scene); }
};

// The longest texture file name the scene build can give: a number and ".png" or ".jpg", the number being
// the picture index or, when other files hold the names, one of the kTextureNameAttempts - 1 after it. The
// longest decimal of such a run is at one of its ends. 0 without texture definitions.
std::size_t LongestTextureName() {
    const JxGlobalData& data = *gJxGlobalData;
    std::size_t longest = 0;
    for (std::uint32_t i = 0; i < data.textureDefinitions.Count(); ++i) {
        JxCountedPtr<JxTextureDefinition> definition;
        data.textureDefinitions.At(i, definition);
        if (definition.IsNull())
            continue;
        const std::int64_t first = definition->GetPictureIndex();
        const std::int64_t last = first + kTextureNameAttempts - 1;
        longest = std::max({longest, std::to_string(first).size() + 4, std::to_string(last).size() + 4});
    }
    return longest;
}

// Whether the model file can name its side files and textures so that its readers find them; otherwise the
// error is sent. Runs before the scene build, which writes the texture files.
bool NamesFit(const JxAIModelFileWriterData& data, const TString& path, int format_code, bool text_output,
              bool texture_folder_output) {
    // The OBJ file names its MTL file on one line.
    const std::int64_t slash = path.ReverseFind('/');
    const std::string_view name =
        path.IsEmpty() ? std::string_view() : std::string_view(path.text + (slash + 1));
    if (format_code == FormatObj && name.find_first_of("\r\n") != std::string_view::npos) {
        gIoAndProgress.error(nullptr,
                             u"Output file name with a line break cannot be named in an OBJ file: %s\n",
                             WideOrEmpty(path));
        return false;
    }
    if (!texture_folder_output || !data.ExportTextureFiles())
        return true;
    const TTextureFolder folder = ResolveTextureFolder(data.GetTextureFolder(), path);
    const TReferenceSyntax syntax = format_code == FormatObj                  ? TReferenceSyntax::Mtl
                                    : format_code == FormatFbx && text_output ? TReferenceSyntax::TextFbx
                                                                              : TReferenceSyntax::Any;
    const char16_t* refusal = RefuseTextureFolder(folder.folder, syntax, LongestTextureName());
    if (refusal == nullptr)
        return true;
    gIoAndProgress.error(nullptr, refusal, WideOrEmpty(folder.folder));
    return false;
}

// The steps of a write once its scene exists; the texture files and folders it makes go into created.
// Exceptions are the caller's.
int WriteScene(JxModelFile& model, JxWriterData& writer_data, int format_code, aiScene& scene,
               TCreatedFiles& created) {
    auto* data = dynamic_cast<JxAIModelFileWriterData*>(&writer_data);
    if (data == nullptr)
        return StatusNotModelFileWriterData;

    bool text_output = false;
    switch (format_code) {
    case FormatFbx:
        text_output = dynamic_cast<JxFbxModelFileWriterData*>(data) != nullptr && data->UseAsciiOutput();
        break;
    case FormatGltf:
        text_output = dynamic_cast<JxGltfModelFileWriterData*>(data) != nullptr && data->UseAsciiOutput();
        break;
    default:
        break;
    }
    const bool texture_folder_output =
        format_code == FormatObj ||
        ((format_code == FormatFbx || format_code == FormatGltf) && data->UseAsciiOutput());
    // The output path as the module reads every path ('\' separates), for the model file, its side files
    // and the references inside alike.
    TString path(data->outputPath.Text());
    PYRK::TFileUtils::NormalizePath(path, false);
    if (!NamesFit(*data, path, format_code, text_output, texture_folder_output))
        return StatusWriteFailed;

    const int result = BuildScene(model, *data, &scene, texture_folder_output, format_code, &created);
    // A texture file could not be written, and said so: no model file without its pictures.
    if (result == StatusWriteFailed)
        return result;

    if (result != 0 || scene.mRootNode == nullptr || scene.mNumMeshes == 0) {
        gIoAndProgress.warning(nullptr, u"Empty scene. Please check the input file or the import options.");
        if (format_code == FormatObj || format_code == FormatFbx)
            return StatusWriteFailed;
    }
    if (format_code != FormatObj && format_code != FormatFbx && format_code != FormatGltf)
        return result;

    // Assimp names the files beside the model (MTL, .bin) after these bytes; a path that OsPathOf refuses
    // is empty, and no file is written.
    std::string os_path;
    (void)OsPathOf(path, os_path);
    if (ExportScene(scene, format_code, text_output, os_path) != 0)
        return StatusWriteFailed;
    return result;
}

} // namespace

int WriteModelFile(JxModelFile& model, JxWriterData& writer_data, int format_code) {
    aiScene* created = nullptr;
    if (NewEmptyScene(&created) != 0) {
        gIoAndProgress.error(nullptr, u"Can't create empty Scene");
        return StatusCannotCreateScene;
    }
    const std::unique_ptr<aiScene, TSceneDeleter> scene(created);
    TCreatedFiles created_files;
    int result = StatusWriteFailed;
    try {
        result = WriteScene(model, writer_data, format_code, *scene, created_files);
    } catch (...) {
        // The kernel's checks, allocation, the traversal: the write has failed, and says no more.
        result = StatusWriteFailed;
    }
    // A failed write takes back the texture files and folders it made, once nothing can name them any more;
    // what the user had stays.
    if (result != 0)
        created_files.RemoveAll();
    return result;
}

extern "C" {

int JxModelFileWriterObj(JxModelFile& model, JxWriterData& writer_data) {
    return WriteModelFile(model, writer_data, FormatObj);
}

int JxModelFileWriterFbx(JxModelFile& model, JxWriterData& writer_data) {
    return WriteModelFile(model, writer_data, FormatFbx);
}

int JxModelFileWriterGltf(JxModelFile& model, JxWriterData& writer_data) {
    return WriteModelFile(model, writer_data, FormatGltf);
}

// The one body of every per-entity writer; the host's arguments are never read.
int EntityWriterNotSupported(void*, void*) {
    return StatusNotSupported;
}

// Block, for example, yields JxBlockWriterFbx, JxBlockWriterGltf and JxBlockWriterObj, all at one
// address. An alias names its target by symbol, so EntityWriterNotSupported must stay defined in
// this source file with C linkage.
#define JX_DECLINING_WRITERS(entity)                                                                         \
    JX_EXPORT int Jx##entity##WriterFbx(void*, void*) __attribute__((alias("EntityWriterNotSupported")));    \
    JX_EXPORT int Jx##entity##WriterGltf(void*, void*) __attribute__((alias("EntityWriterNotSupported")));   \
    JX_EXPORT int Jx##entity##WriterObj(void*, void*) __attribute__((alias("EntityWriterNotSupported")));
JX_WRITER_ENTITIES(JX_DECLINING_WRITERS)
#undef JX_DECLINING_WRITERS

} // extern "C"
