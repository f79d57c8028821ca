// The read behind the four read entries: Assimp's import with fixed settings, the conversion, and the
// completion of the model.
#include "reader/read_driver.h"

#include "base/file_utils.h"
#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "reader/reader_progress.h"
#include "reader/scene_convert.h"

#include <assimp/cimport.h>
#include <assimp/config.h>

#include <optional>
#include <vector>

namespace {

// The terrain and smoothing-angle settings change nothing for these formats; they are part of the
// reader's fixed configuration all the same.
constexpr int kTerrainMakeUvs = 1;
constexpr float kMaxSmoothingAngle = 80.0f;
constexpr int kRemoveNoPrimitiveType = 0;
constexpr int kMeasureTime = 1;

struct TPropertyStoreRelease {
    void operator()(aiPropertyStore* store) const { aiReleasePropertyStore(store); }
};
using TPropertyStore = std::unique_ptr<aiPropertyStore, TPropertyStoreRelease>;

TPropertyStore MakeImportProperties() {
    TPropertyStore store(aiCreatePropertyStore());
    aiSetImportPropertyInteger(store.get(), AI_CONFIG_IMPORT_TER_MAKE_UVS, kTerrainMakeUvs);
    aiSetImportPropertyFloat(store.get(), AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, kMaxSmoothingAngle);
    aiSetImportPropertyInteger(store.get(), AI_CONFIG_PP_SBP_REMOVE, kRemoveNoPrimitiveType);
    aiSetImportPropertyInteger(store.get(), AI_CONFIG_GLOB_MEASURE_TIME, kMeasureTime);
    return store;
}

// Assimp's text is data: it goes out as the argument of a format, never as the format.
void ReportImportError() {
    const char* text = aiGetErrorString();
    if (text == nullptr)
        return;
    JxSharedWString wide = JxSharedWString::FromAnsi(text);
    gIoAndProgress.error(nullptr, u"%s", wide.Text());
}

} // namespace

void TAiSceneRelease::operator()(const aiScene* scene) const {
    aiReleaseImport(scene);
}

TAiSceneHolder ImportScene(const char* os_path, int format_code,
                           std::optional<TMtllibFileSystem>& mtllib_files) {
    // Nearly every OBJ file has no colon to hide, and then Assimp reads it through its own files.
    mtllib_files.reset();
    if (format_code == FormatObj) {
        std::vector<std::uint64_t> colons;
        if (ScanMtllibColons(os_path, colons) == kScanDone && !colons.empty())
            mtllib_files.emplace(os_path, std::move(colons));
    }
    TPropertyStore store = MakeImportProperties();
    TAiSceneHolder scene(aiImportFileExWithProperties(
        os_path, kImportSteps, mtllib_files ? mtllib_files->FileIO() : nullptr, store.get()));
    store.reset();
    return scene;
}

JxCountedPtr<JxProductOccurrence> ReadScene(std::uint64_t load_value, const JxInfoLoadFile& record,
                                            JxModelFile& model, int format_code) {
    ProgressBegin(true);
    // Assimp, the MTL files it opens and the texture lookup work with the file system's bytes of the path;
    // one that OsPathOf refuses is no file, and Assimp then says so about "".
    std::string os_path_bytes;
    (void)OsPathOf(record.path.Text(), os_path_bytes);
    const char* os_path = os_path_bytes.c_str();

    // Declared first, so that it goes after the scene.
    std::optional<TMtllibFileSystem> mtllib_files;
    TAiSceneHolder scene = ImportScene(os_path, format_code, mtllib_files);
    if (scene == nullptr) {
        ReportImportError();
        // The import phase ends here too, or the host's progress display stays open.
        ProgressEnd();
        return {};
    }
    (void)ConvertScene(*scene, model, os_path, format_code == FormatDae, format_code == FormatFbx,
                       format_code == Format3ds);
    JxCountedPtr<JxProductOccurrence> first = CompleteModel(model, format_code, os_path, load_value);
    scene.reset();
    return first;
}

JxCountedPtr<JxProductOccurrence> CompleteModel(JxModelFile& model, int format_code, const char* os_path,
                                                std::uint64_t load_value) {
    model.formatCode = format_code;
    model.SetUnit(1.0);
    model.modellerInformation.Assign(new JxModellerInformation(format_code, 0));

    const JxObjectArray<JxCountedPtr<JxProductOccurrence>>& products = model.GetProducts();
    for (std::uint32_t i = 0; i < products.Count(); ++i) {
        JxCountedPtr<JxLoadedProduct> loaded(new JxLoadedProduct(products[i]));
        loaded->SetLoadValue(load_value);
        model.loadedProducts.Add(loaded);
    }

    // The host gets the name it gave, byte escapes and all.
    model.SetFileName(JxSharedWString::FromTString(PathFromOsBytes(os_path)));

    JxModelPostProcess post_process;
    if (JxModelPostProcessResult* result = post_process.Run(model, load_value))
        (void)result->Complete();

    if (products.Count() == 0)
        return {};
    return products[0];
}
