// The readers' exported entry points: binding, callback setter, load-file list and read, per format.
#include "reader/reader_entry.h"

#include "base/file_utils.h"
#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/message_text.h"
#include "host/jx_global_data.h"
#include "reader/read_driver.h"

#include <string>

namespace {

// Gives four formats the same set of entries over shared helpers. Binding fills the host's record
// with function pointers; a read entry then goes through ReadAllProducts, which rebuilds the
// load-file list, selects its entry and runs ReadScene with the format's code. The formats differ
// only in their probe and that code: the callback setter and the load-file entry are one function
// each under four names.
constexpr std::int32_t kEntrySelected = 0;

using TProbe = int (*)(JxInfoFastCheck&);
using TReadEntry = int (*)(JxInfoLoadFile&, JxModelFile&);

int BindReader(JxInfoLoadFunctions* record, TProbe probe, TReadEntry read_entry) {
    if (record == nullptr)
        return kBindingNoRecord;
    record->probe = probe;
    record->setIoAndProgress = &AssimpObjstepSetIoAndProgress;
    record->readEntry = read_entry;
    // One message module for the whole module: each unmarked record that names one replaces it.
    if (record->messageModuleFlag == 0) {
        const char16_t* path = record->messageModulePath.Text();
        if (path != nullptr && path[0] != u'\0') {
            (void)LoadMessageModule(path);
            // Set whatever LoadMessageModule returns, so a later binding with this record only
            // rewrites the three pointers.
            record->messageModuleFlag = 1;
        }
    }
    return 0;
}

int ReadAllProducts(JxInfoLoadFile& record, JxModelFile& model, int format_code) {
    const std::uint64_t load_value = record.loadValue;
    try {
        (void)AssimpObjstepLoadFile(record);
        // Must follow the rebuild, which replaces the entries and leaves exactly one, so index 0
        // exists.
        SelectFirstLoadFileEntry(record);
        JxCountedPtr<JxProductOccurrence> first = ReadScene(load_value, record, model, format_code);
        first.Release();
    } catch (...) {
        // Reached from a throw in any of the three steps; the model may by then hold a partly
        // built tree. A failed import does not throw and so does not clear the model.
        model.Clear();
        throw;
    }
    return 0;
}

} // namespace

extern "C" {

int AssimpObjstepLoadFunctions(JxInfoLoadFunctions* record) {
    return BindReader(record, &AssimpObjstepFastCheckFormat, &AssimpObjstepReadAllProducts);
}

int AssimpDaestepLoadFunctions(JxInfoLoadFunctions* record) {
    return BindReader(record, &AssimpDaestepFastCheckFormat, &AssimpDaestepReadAllProducts);
}

int Assimp3dsstepLoadFunctions(JxInfoLoadFunctions* record) {
    return BindReader(record, &Assimp3dsstepFastCheckFormat, &Assimp3dsstepReadAllProducts);
}

int AssimpFbxstepLoadFunctions(JxInfoLoadFunctions* record) {
    return BindReader(record, &AssimpFbxstepFastCheckFormat, &AssimpFbxstepReadAllProducts);
}

} // extern "C"

int AssimpObjstepSetIoAndProgress(const S_io_and_progress& record) {
    CopyIoAndProgress(record);
    // The kernel keeps the host's own record, not the module's copy.
    gJxGlobalData->SetIoAndProgress(record);
    return 0;
}

// The other names are the same function, so that every binding hands the host one setter whatever name it
// looks up.
int AssimpDaestepSetIoAndProgress(const S_io_and_progress& record)
    __attribute__((alias("_Z29AssimpObjstepSetIoAndProgressRK17S_io_and_progress")));
// The target is given by its mangled symbol, where 29 and 17 are the lengths of the function and
// parameter type names. Renaming either, or changing the signature, means changing these strings
// too.
int Assimp3dsstepSetIoAndProgress(const S_io_and_progress& record)
    __attribute__((alias("_Z29AssimpObjstepSetIoAndProgressRK17S_io_and_progress")));
int AssimpFbxstepSetIoAndProgress(const S_io_and_progress& record)
    __attribute__((alias("_Z29AssimpObjstepSetIoAndProgressRK17S_io_and_progress")));

int AssimpObjstepLoadFile(JxInfoLoadFile& record) {
    // The old entries stay in the block; the append assigns over the first.
    record.entries.SetCount(0);
    std::u16string directory, name, extension;
    SplitWidePath(record.path.Text(), directory, name, extension);
    // Its status stays as constructed; only ReadAllProducts goes on to select it.
    JxInfoLoadFileEntry entry;
    entry.name = JxSharedWString::FromWide(name.c_str());
    record.entries.Add(entry);
    record.status = 0;
    return 0;
}

int AssimpDaestepLoadFile(JxInfoLoadFile& record)
    __attribute__((alias("_Z21AssimpObjstepLoadFileR14JxInfoLoadFile")));
int Assimp3dsstepLoadFile(JxInfoLoadFile& record)
    __attribute__((alias("_Z21AssimpObjstepLoadFileR14JxInfoLoadFile")));
int AssimpFbxstepLoadFile(JxInfoLoadFile& record)
    __attribute__((alias("_Z21AssimpObjstepLoadFileR14JxInfoLoadFile")));

// The code is more than a label: ReadScene compares it to decide on the colon scan for OBJ and on
// the conversion's DAE, FBX and 3DS switches.
int AssimpObjstepReadAllProducts(JxInfoLoadFile& record, JxModelFile& model) {
    return ReadAllProducts(record, model, FormatObj);
}

int AssimpDaestepReadAllProducts(JxInfoLoadFile& record, JxModelFile& model) {
    return ReadAllProducts(record, model, FormatDae);
}

int Assimp3dsstepReadAllProducts(JxInfoLoadFile& record, JxModelFile& model) {
    return ReadAllProducts(record, model, Format3ds);
}

int AssimpFbxstepReadAllProducts(JxInfoLoadFile& record, JxModelFile& model) {
    return ReadAllProducts(record, model, FormatFbx);
}

void SelectFirstLoadFileEntry(JxInfoLoadFile& record) {
    record.entries[0].status = kEntrySelected;
}
