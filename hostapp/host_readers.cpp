// The host's four readers: bound through their binding entries, asked in order OBJ, DAE, 3DS, FBX, and
// read into a model under an auto-close section.
#include "hostapp/host_readers.h"

#include "base/file_utils.h"
#include "host/jx_auto_close.h"
#include "host/jx_reader_records.h"
#include "hostapp/host_callbacks.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Opaque to the module, handed on to the kernel's post-processing.
constexpr std::uint64_t kHostLoadValue = 1;

// Paired by index with readers_, whose order is OBJ, DAE, 3DS, FBX; changing one order without the
// other would bind a reader under the wrong name.
const char* const kBindingEntries[] = {"AssimpObjstepLoadFunctions", "AssimpDaestepLoadFunctions",
                                       "Assimp3dsstepLoadFunctions", "AssimpFbxstepLoadFunctions"};

// Null until CreateAutoCloseRegistry runs; a section made before that is inert and closes nothing.
AutoCloseRegistry* gRegistry = nullptr;

// A command-line path is bytes: those that are not UTF-8 travel to the module as byte escapes.
JxSharedWString WidePath(const std::string& path) {
    return JxSharedWString::FromWide(WidePathFromOsBytes(path).c_str());
}

} // namespace

void CreateAutoCloseRegistry() {
    // A repeated call keeps the first registry, because its address may already have been read
    // from the environment.
    if (gRegistry != nullptr)
        return;
    gRegistry = new AutoCloseRegistry;
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(gRegistry));
    // setenv, not a shell: dash drops names with colons.
    setenv(kAutoCloseSectionVariable, address, 1);
}

THostAutoCloseSection::THostAutoCloseSection() {
    if (gRegistry != nullptr)
        gRegistry->sections.emplace_back();
    else
        open_ = false;
}

THostAutoCloseSection::~THostAutoCloseSection() {
    (void)Close();
}

// Sections form a stack and this closes the one at the back, so they must end in the reverse order
// of their opening.
std::size_t THostAutoCloseSection::Close() {
    if (!open_)
        return 0;
    // Cleared before the work so that the destructor, running after an explicit Close, does not
    // pop a section that belongs to someone else.
    open_ = false;
    std::size_t closed = 0;
    for (FILE* stream : gRegistry->sections.back()) {
        std::fclose(stream);
        ++closed;
    }
    gRegistry->sections.pop_back();
    return closed;
}

// Stops at the first reader that fails, leaving the earlier ones bound; the object is ready for
// use only after true.
bool THostReaders::Bind(const THostModule& module, const std::string& messages_path, std::string& error) {
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        auto bind = reinterpret_cast<int (*)(JxInfoLoadFunctions*)>(module.Bind(kBindingEntries[i], error));
        if (bind == nullptr)
            return false;
        JxInfoLoadFunctions& functions = readers_[i].functions;
        if (!messages_path.empty())
            functions.messageModulePath = WidePath(messages_path);
        // A zero status is not enough: Probe, HandOverCallbacks and Read call these three pointers
        // without testing them.
        if (bind(&functions) != 0 || functions.probe == nullptr || functions.setIoAndProgress == nullptr ||
            functions.readEntry == nullptr) {
            error = std::string(kBindingEntries[i]) + " did not bind the " + readers_[i].name + " reader";
            return false;
        }
    }
    return true;
}

// The verdict's reader points into readers_, so it is valid only as long as this object.
THostVerdict THostReaders::Probe(const std::string& path) const {
    THostVerdict fbx{nullptr, "none", StatusNotThisFormat};
    for (const THostReader& reader : readers_) {
        JxInfoFastCheck check;
        check.path = WidePath(path);
        check.status = 0;
        int result;
        {
            // The inner block ends the section right after the probe, so streams it left open are
            // closed before the next reader tries the same file.
            THostAutoCloseSection section;
            result = reader.functions.probe(check);
        }
        if (result == 0 && check.status == 0)
            return {&reader, reader.name, 0};
        // Only the last reader, FBX, may leave a status other than 0 behind; refusals by the
        // others are dropped. If it reports StatusFbxTooOld, the verdict names FBX with that
        // status, and callers must check the status as well as the pointer.
        if (&reader == &readers_.back() && result == 0 &&
            (check.status == StatusFbxTooOld || check.status == StatusFbxAsciiTooNew))
            fbx = {&reader, reader.name, check.status};
    }
    return fbx;
}

void THostReaders::HandOverCallbacks(const S_io_and_progress& record) const {
    (void)readers_.front().functions.setIoAndProgress(record);
}

// The entry's return value is ignored: success means that nothing was thrown and no error was
// reported. failure must be empty on entry, since the result is read from it.
bool THostReaders::Read(const THostReader& reader, const std::string& path, JxModelFile& model,
                        std::string& failure, std::size_t& left_open) const {
    JxInfoLoadFile record;
    record.path = WidePath(path);
    record.loadValue = kHostLoadValue;
    // The count runs for the whole process and is never reset, so only growth matters: 2 before
    // and 3 after means this read failed. It grows only if the host's callbacks were handed over
    // first.
    const int errors_before = HostErrorCount();
    THostAutoCloseSection section;
    try {
        (void)reader.functions.readEntry(record, model);
    } catch (const JxStrongAssertFailed&) {
        failure = "the " + std::string(reader.name) + " reader threw JxStrongAssertFailed";
    } catch (const JxuMallocException& exception) {
        failure = "the " + std::string(reader.name) + " reader ran out of memory (" +
                  std::to_string(exception.size) + " bytes)";
    } catch (const std::exception& exception) {
        failure = "the " + std::string(reader.name) + " reader threw: " + exception.what();
    } catch (...) {
        failure = "the " + std::string(reader.name) + " reader threw an unknown exception";
    }
    // Closed by hand to get the count, which is set after a throw too.
    left_open = section.Close();
    // A message from an exception is kept in preference to this general one.
    if (failure.empty() && HostErrorCount() != errors_before)
        failure = "the " + std::string(reader.name) + " reader could not read " + path;
    return failure.empty();
}
