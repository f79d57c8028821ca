// Loading and binding the module with the dynamic loader.
#include "hostapp/host_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

// Opens the module, looks up its exports by name and works out its default path; Load must succeed
// before Bind, which searches the handle that Load stored.
bool THostModule::Load(const std::string& path, std::string& error) {
    path_ = path;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error = "cannot load module " + path + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    return true;
}

void* THostModule::Bind(const char* name, std::string& error) const {
    dlerror();
    void* entry = dlsym(handle_, name);
    if (entry == nullptr) {
        error = "module " + path_ + " does not export " + name;
        return nullptr;
    }
    return entry;
}

std::string DefaultModulePath() {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "libjxassimp.so";
    std::string path(self, static_cast<size_t>(length));
    // Keeps the slash: in /opt/jx/jxhost the last one is at 7, so eight characters precede the
    // module's name.
    return path.substr(0, path.rfind('/') + 1) + "libjxassimp.so";
}
