// The host as jxhost builds it, for tests that load the module.
#include "tests/e2e/loaded_host.h"

TLoadedHost::TLoadedHost(const S_io_and_progress& callbacks) {
    CreateAutoCloseRegistry();
    ready = module.Load(JX_MODULE_PATH, error) && readers.Bind(module, "", error);
    if (ready)
        readers.HandOverCallbacks(callbacks);
}

TLoadedHost& LoadedHost(const S_io_and_progress& callbacks) {
    static TLoadedHost* const host = new TLoadedHost(callbacks); // never unloaded, as jxhost holds it
    return *host;
}
