// Path and file operations of the readers and writers, and their streams under the host's auto-close
// registry.
//
// Paths are UTF-8 TStrings. The operating system gets a path's bytes through OsPathOf alone: strictly
// well-formed text (a lenient decode could turn an overlong sequence into '/'), in which only the escapes of
// file-name bytes that are not UTF-8 become bytes again.
#pragma once

#include "base/error.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class TString;

// The bytes the operating system gets for a path: its well-formed UTF-8, each file-name byte escape
// (U+DC80..U+DCFF, IsFileNameByteEscape; in a TString its three-byte form) turned back into its byte.
// False, with bytes empty, for a null or empty path and for anything else ill-formed: another lone
// surrogate (so an escape can never make '/' or a zero), an overlong or otherwise invalid sequence, or
// escaped bytes that would spell well-formed UTF-8 (the name would then be that of another text).
[[nodiscard]] bool OsPathOf(const TString& path, std::string& bytes);
[[nodiscard]] bool OsPathOf(const char16_t* path, std::string& bytes);

// A name as the file system holds it, as the module's text: well-formed UTF-8 as it is, every other byte
// escaped. OsPathOf gives the bytes back.
[[nodiscard]] std::u16string WidePathFromOsBytes(std::string_view bytes);
[[nodiscard]] TString PathFromOsBytes(std::string_view bytes);

// Splits a wide path at its last '\' or '/': the directory before it (without that separator), the name up
// to the last dot after it and the extension after that dot (without the dot). No drive letters: "C:" is
// ordinary text. A null path gives three empty parts.
void SplitWidePath(const char16_t* path, std::u16string& directory, std::u16string& name,
                   std::u16string& extension);

namespace PYRK {

class TFileUtils {
public:
    // The longest directory, name or extension of SplitPath, in bytes.
    static constexpr std::size_t kMaxPathPartBytes = 4096;
    // The longest base (prefix and process id) and whole name of UniqueTempName, in UTF-16 units.
    static constexpr std::size_t kMaxTempNameUnits = 4096;

    // Splits path ('\' and '/' both separate) into drive (always empty here), directory with its trailing
    // separator, name, and extension with its dot. A numeric, blank or empty last segment joins the one
    // before it: "x.step.12" has the extension ".step.12", "archive." has ".". The first byte is never a
    // separator or the extension's dot. kSplitPathFailure for an empty path (outputs untouched),
    // kAllocationError for a part over kMaxPathPartBytes (outputs empty), else kSuccess.
    [[nodiscard]] static TError SplitPath(const TString& path, TString& drive, TString& directory,
                                          TString& name, TString& extension);

    // Turns every '\' into '/', collapses each "//" from the second byte on (a leading pair stays, a run
    // of three gives two), and appends '/' to a non-empty path when asked. Always 0.
    static int NormalizePath(TString& path, bool add_trailing_separator);

    // 0 when the path exists, else -1. An empty path, or one that OsPathOf refuses: errno EFAULT.
    [[nodiscard]] static int Stat(const TString& path);

    // Makes one directory level (mode 0777 before the umask): 0, or -1.
    static int MakeDirectory(const TString& path);

    // fopen with the mode (close-on-exec added); null for a path that OsPathOf refuses.
    // With auto_close the stream is registered in the host's innermost section.
    [[nodiscard]] static FILE* Open(const TString& path, const TString& mode, bool auto_close);

    // Unregisters and closes the stream: fclose's result, or 0 for null.
    static int Close(FILE* stream);

    // A name for a new file in the temporary directory: prefix, process id in lower-case hex, a number
    // counting on across calls (restarting at 2 when the prefix grows longer), then "." and the extension
    // when one is given. Skips names that exist (dangling symlinks too). Creates nothing: whoever writes
    // under the name creates it exclusively and asks again on EEXIST. Empty when no name can be made; when
    // a name cannot be looked up (a folder that cannot be searched), the first such failure ends the search
    // and is reported through gIoAndProgress.error, naming the folder.
    static void UniqueTempName(const TString& prefix, const TString& extension, TString& name);

    // Enters the stream into the host's innermost auto-close section; the registry is found through the
    // environment at the first registration that finds a valid address there. Null is ignored.
    static void RegisterAutoClose(FILE* stream);

    // Erases the stream from the innermost section that holds it. Never reads the environment.
    static void UnregisterAutoClose(FILE* stream);
};

} // namespace PYRK

// Erases the module's entries from the registry's users and forgets the registry, so that the host holds
// no address into the module once it is unloaded. The next registration reads the environment again.
void ReleaseAutoCloseRegistry();
