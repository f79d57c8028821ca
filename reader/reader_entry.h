// The readers' exported entry points: binding, callback setter, load-file list and read, per format.
#pragma once

#include "host/jx_io_and_progress.h"
#include "host/jx_model_file.h"
#include "host/jx_platform.h"
#include "host/jx_reader_records.h"
#include "reader/format_probe.h"

// What a binding entry returns without a record.
inline constexpr int kBindingNoRecord = -2;

// Binding entries, under their plain names: each writes its format's probe, the shared callback setter and
// its format's read entry into the record on every call and, while the record is not marked, loads the
// message module it names (a null or empty path leaves it unmarked). 0, or kBindingNoRecord for null.
extern "C" {
JX_EXPORT int AssimpObjstepLoadFunctions(JxInfoLoadFunctions* record);
JX_EXPORT int AssimpDaestepLoadFunctions(JxInfoLoadFunctions* record);
JX_EXPORT int Assimp3dsstepLoadFunctions(JxInfoLoadFunctions* record);
JX_EXPORT int AssimpFbxstepLoadFunctions(JxInfoLoadFunctions* record);
}

// The callback setter, four names of one function: copies the host's record into gIoAndProgress (an
// empty slot gets its default) and hands the host's own record to the kernel. 0.
JX_EXPORT int AssimpObjstepSetIoAndProgress(const S_io_and_progress& record);
JX_EXPORT int AssimpDaestepSetIoAndProgress(const S_io_and_progress& record);
JX_EXPORT int Assimp3dsstepSetIoAndProgress(const S_io_and_progress& record);
JX_EXPORT int AssimpFbxstepSetIoAndProgress(const S_io_and_progress& record);

// The load-file entry, four names of one function: the record's list becomes one pending entry named
// after the file without directory and extension; the record's status 0. 0.
JX_EXPORT int AssimpObjstepLoadFile(JxInfoLoadFile& record);
JX_EXPORT int AssimpDaestepLoadFile(JxInfoLoadFile& record);
JX_EXPORT int Assimp3dsstepLoadFile(JxInfoLoadFile& record);
JX_EXPORT int AssimpFbxstepLoadFile(JxInfoLoadFile& record);

// The read entries: the load-file list rebuilt and its entry selected, then the file read into the model
// with the format's code. 0 also when the import failed (the error callback has had Assimp's text). An
// exception clears the model (JxModelFile::Clear) and passes on.
JX_EXPORT int AssimpObjstepReadAllProducts(JxInfoLoadFile& record, JxModelFile& model);
JX_EXPORT int AssimpDaestepReadAllProducts(JxInfoLoadFile& record, JxModelFile& model);
JX_EXPORT int Assimp3dsstepReadAllProducts(JxInfoLoadFile& record, JxModelFile& model);
JX_EXPORT int AssimpFbxstepReadAllProducts(JxInfoLoadFile& record, JxModelFile& model);

// Marks the list's first entry selected (status 0); an empty list throws JxStrongAssertFailed.
void SelectFirstLoadFileEntry(JxInfoLoadFile& record);
