// The four readers' format probes: by a known extension, else by the file's first lines or bytes.
#pragma once

#include "base/format_codes.h"

#include "host/jx_platform.h"
#include "host/jx_reader_records.h"
#include "host/jx_shared_wstring.h"

// What a probe returns.
inline constexpr int kProbeAccepted = 0;
inline constexpr int kProbeRejected = -1;

// The code of the path's extension, compared whole after lowering 'A' to 'Z' ("objx" gives 0); 0 for any
// other extension, none, or a null text. The holder's text is not changed.
[[nodiscard]] int FormatCodeFromExtension(const JxSharedWString& path);

// The FBX version in the file's header (binary) or its first "FBXVersion:" line (text), else 0. is_binary
// tells which kind the file is.
[[nodiscard]] int ProbeFbxVersion(const JxSharedWString& path, bool& is_binary);

// The probes: kProbeAccepted or kProbeRejected, with the status (0, or one of the host's probe statuses)
// written as the format decides. Free functions in the global namespace: their decorated names are what
// the host binds.
JX_EXPORT int AssimpObjstepFastCheckFormat(JxInfoFastCheck& record);
JX_EXPORT int AssimpDaestepFastCheckFormat(JxInfoFastCheck& record);
JX_EXPORT int Assimp3dsstepFastCheckFormat(JxInfoFastCheck& record);
// Accepts every file it can date, telling a too old one or a too new text one by the status. A file named
// .fbx without a readable version is accepted with the status left as it was: the read then reports why.
JX_EXPORT int AssimpFbxstepFastCheckFormat(JxInfoFastCheck& record);
