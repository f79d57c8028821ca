// The module's process attach and detach: dlopen and dlclose run these as DllMain's counterpart.
// Module-wide state is constant-initialised, so it holds its starting values before attach runs.
#include "base/dll_main.h"
#include "base/file_utils.h"

namespace {

__attribute__((constructor)) void ModuleAttach() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void ModuleDetach() {
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    // The host must hold no address into the module once it is unmapped.
    ReleaseAutoCloseRegistry();
}

} // namespace
