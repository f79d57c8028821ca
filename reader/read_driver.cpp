// The read behind the four read entries: Assimp's import with fixed settings, the conversion, and the
// completion of the model.
#include "reader/read_driver.h"

#include "base/file_utils.h"
#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "reader/import_guards.h"
#include "reader/reader_progress.h"
#include "reader/scene_convert.h"

#include <assimp/cimport.h>
#include <assimp/config.h>
#include <assimp/metadata.h>

#include <cmath>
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

constexpr double kMillimetresPerMetre = 1000.0;
constexpr double kMillimetresPerCentimetre = 10.0;

// The file's centimetres per number; Assimp keeps it as a float or as a double.
double FbxUnitScaleFactor(const aiScene& scene) {
    const aiMetadata* metadata = scene.mMetaData;
    double factor = 1.0;
    float narrow = 0.0f;
    if (metadata == nullptr)
        return 1.0;
    if (!metadata->Get("UnitScaleFactor", factor))
        factor = metadata->Get("UnitScaleFactor", narrow) ? narrow : 1.0;
    return std::isfinite(factor) && factor > 0.0 ? factor : 1.0;
}

// The factor Assimp's 3DS import put on the root: the reciprocal of the file's master scale, with the
// axis turn; a 3DS file has no unit, so its own numbers are millimetres.
double ThreeDsMillimetresPerNumber(const aiScene& scene) {
    if (scene.mRootNode == nullptr)
        return 1.0;
    const aiMatrix4x4& root = scene.mRootNode->mTransformation;
    const double scale =
        std::sqrt(double(root.a1) * root.a1 + double(root.b1) * root.b1 + double(root.c1) * root.c1);
    return std::isfinite(scale) && scale > 0.0 ? 1.0 / scale : 1.0;
}

} // namespace

double ModelUnitOf(const aiScene& scene, int format_code) {
    switch (format_code) {
    case FormatDae: // Assimp has already applied the file's <unit meter> on the root
        return kMillimetresPerMetre;
    case FormatFbx: // Assimp leaves the numbers in the file's own unit
        return kMillimetresPerCentimetre * FbxUnitScaleFactor(scene);
    case Format3ds:
        return ThreeDsMillimetresPerNumber(scene);
    default:
        return 1.0;
    }
}

void TAiSceneRelease::operator()(const aiScene* scene) const {
    aiReleaseImport(scene);
}

TAiSceneHolder ImportScene(const char* os_path, int format_code, std::optional<TImportFileSystem>& files,
                           std::string& damage) {
    files.reset();
    // Damage that Assimp does not survive never reaches it.
    damage = FindImportDamageInFile(os_path, format_code);
    if (!damage.empty())
        return nullptr;
    // Nearly every OBJ file has no colon to hide.
    std::vector<std::uint64_t> colons;
    if (format_code == FormatObj && ScanMtllibColons(os_path, colons) != kScanDone)
        colons.clear();
    files.emplace(os_path, std::move(colons));
    TPropertyStore store = MakeImportProperties();
    TAiSceneHolder scene(aiImportFileExWithProperties(os_path, kImportSteps, files->FileIO(), store.get()));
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
    std::optional<TImportFileSystem> files;
    std::string damage;
    TAiSceneHolder scene = ImportScene(os_path, format_code, files, damage);
    if (scene == nullptr) {
        ReportImportError(damage);
        // The import phase ends here too, or the host's progress display stays open.
        ProgressEnd();
        return {};
    }
    // A refused scene has built nothing and said why: the model stays as it was.
    if (ConvertScene(*scene, model, os_path, format_code == FormatDae, format_code == FormatFbx,
                     format_code == Format3ds) != 0)
        return {};
    JxCountedPtr<JxProductOccurrence> first =
        CompleteModel(model, format_code, ModelUnitOf(*scene, format_code), os_path, load_value);
    scene.reset();
    return first;
}

JxCountedPtr<JxProductOccurrence> CompleteModel(JxModelFile& model, int format_code, double unit,
                                                const char* os_path, std::uint64_t load_value) {
    model.formatCode = format_code;
    model.SetUnit(unit);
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
