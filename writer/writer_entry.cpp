// The writers' exported entry points: the model-file writers over one write driver, and the per-entity
// writers that all decline.
#include "writer/writer_entry.h"

#include "base/file_utils.h"
#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "writer/export_scene.h"
#include "writer/scene_build.h"
#include "writer/writer_status.h"

#include <assimp/scene.h>

#include <memory>
#include <string>

int NewEmptyScene(aiScene** out) {
    if (out == nullptr)
        return -1;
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

struct TSceneDeleter {
    void operator()(aiScene* scene) const { DeleteScene(scene); }
};

// The steps of a write once its scene exists; exceptions are the caller's.
int WriteScene(JxModelFile& model, JxWriterData& writer_data, int format_code, aiScene& scene) {
    auto* data = dynamic_cast<JxAIModelFileWriterData*>(&writer_data);
    if (data == nullptr)
        return StatusNotModelFileWriterData;

    if (format_code == FormatGltf && data->UseAsciiOutput() && !TString(data->outputPath.Text()).IsAscii()) {
        gIoAndProgress.warning(nullptr,
                               u"Filenames with non-ascii character not supported when exporting to GLTF.");
        return StatusWriteFailed;
    }

    const bool texture_folder_output =
        format_code == FormatObj ||
        ((format_code == FormatFbx || format_code == FormatGltf) && data->UseAsciiOutput());
    const int result = BuildScene(model, *data, &scene, texture_folder_output, format_code);
    // A texture file could not be written, and said so: no model file without its pictures.
    if (result == StatusWriteFailed)
        return result;

    if (result != 0 || scene.mRootNode == nullptr || scene.mNumMeshes == 0) {
        gIoAndProgress.warning(nullptr, u"Empty scene. Please check the input file or the import options.");
        if (format_code == FormatObj || format_code == FormatFbx)
            return StatusWriteFailed;
    }

    // Assimp names the files beside the model (MTL, .bin) after these bytes; a path that OsPathOf refuses
    // is empty, and no file is written.
    std::string os_path;
    (void)OsPathOf(data->outputPath.Text(), os_path);
    bool text_output = false;
    switch (format_code) {
    case FormatObj:
        break;
    case FormatFbx:
        text_output = dynamic_cast<JxFbxModelFileWriterData*>(data) != nullptr && data->UseAsciiOutput();
        break;
    case FormatGltf:
        text_output = dynamic_cast<JxGltfModelFileWriterData*>(data) != nullptr && data->UseAsciiOutput();
        break;
    default:
        return result;
    }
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
    try {
        return WriteScene(model, writer_data, format_code, *scene);
    } catch (...) {
        // The kernel's checks, allocation, the traversal: the write has failed, and says no more.
        return StatusWriteFailed;
    }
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

#define JX_DECLINING_WRITERS(entity)                                                                         \
    JX_EXPORT int Jx##entity##WriterFbx(void*, void*) __attribute__((alias("EntityWriterNotSupported")));    \
    JX_EXPORT int Jx##entity##WriterGltf(void*, void*) __attribute__((alias("EntityWriterNotSupported")));   \
    JX_EXPORT int Jx##entity##WriterObj(void*, void*) __attribute__((alias("EntityWriterNotSupported")));
JX_WRITER_ENTITIES(JX_DECLINING_WRITERS)
#undef JX_DECLINING_WRITERS

} // extern "C"
