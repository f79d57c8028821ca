// The read behind the four read entries: Assimp's import with fixed settings, the conversion, and the
// completion of the model.
#include "reader/read_driver.h"

#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "reader/import_guards.h"
#include "reader/reader_progress.h"
#include "reader/scene_convert.h"

#include <assimp/cimport.h>
#include <assimp/config.h>

#include <optional>
#include <string>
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

// Assimp's text, or the guard's, is data: it goes out as the argument of a format, never as the format.
void ReportImportError(const std::string& damage) {
    const char* text = damage.empty() ? aiGetErrorString() : damage.c_str();
    if (text == nullptr)
        return;
    JxSharedWString wide = JxSharedWString::FromAnsi(text);
    gIoAndProgress.error(nullptr, u"%s", wide.Text());
}

} // namespace

void TAiSceneRelease::operator()(const aiScene* scene) const {
    aiReleaseImport(scene);
}

TAiSceneHolder ImportScene(const char* utf8_path, int format_code, std::optional<TImportFileSystem>& files,
                           std::string& damage) {
    files.reset();
    // Damage that Assimp does not survive never reaches it.
    damage = FindImportDamageInFile(utf8_path);
    if (!damage.empty())
        return nullptr;
    // Nearly every OBJ file has no colon to hide.
    std::vector<std::uint64_t> colons;
    if (format_code == FormatObj && ScanMtllibColons(utf8_path, colons) != kScanDone)
        colons.clear();
    files.emplace(utf8_path, std::move(colons));
    TPropertyStore store = MakeImportProperties();
    TAiSceneHolder scene(aiImportFileExWithProperties(utf8_path, kImportSteps, files->FileIO(), store.get()));
    store.reset();
    return scene;
}

JxCountedPtr<JxProductOccurrence> ReadScene(std::uint64_t load_value, const JxInfoLoadFile& record,
                                            JxModelFile& model, int format_code) {
    ProgressBegin(true);
    const TString path(record.path.Text());
    // A path without text, or without a strict form, is no file: Assimp then says so about "".
    const char* utf8_path = path.text != nullptr ? path.text : "";

    // Declared first, so that it goes after the scene.
    std::optional<TImportFileSystem> files;
    std::string damage;
    TAiSceneHolder scene = ImportScene(utf8_path, format_code, files, damage);
    if (scene == nullptr) {
        ReportImportError(damage);
        // The import phase ends here too, or the host's progress display stays open.
        ProgressEnd();
        return {};
    }
    (void)ConvertScene(*scene, model, utf8_path, format_code == FormatDae, format_code == FormatFbx,
                       format_code == Format3ds);
    JxCountedPtr<JxProductOccurrence> first = CompleteModel(model, format_code, utf8_path, load_value);
    scene.reset();
    return first;
}

JxCountedPtr<JxProductOccurrence> CompleteModel(JxModelFile& model, int format_code, const char* utf8_path,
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

    model.SetFileName(JxSharedWString::FromTString(TString(utf8_path)));

    JxModelPostProcess post_process;
    if (JxModelPostProcessResult* result = post_process.Run(model, load_value))
        (void)result->Complete();

    if (products.Count() == 0)
        return {};
    return products[0];
}
