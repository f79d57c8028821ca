// The host's hold on the module: loaded once with dlopen, entry points bound by name, never unloaded.
#pragma once

#include <string>

class THostModule {
public:
    // False with a message naming the path and the loader's error.
    [[nodiscard]] bool Load(const std::string& path, std::string& error);
    // Null with a message when the module does not export the name.
    [[nodiscard]] void* Bind(const char* name, std::string& error) const;
    const std::string& Path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
};

// libjxassimp.so beside the running executable.
std::string DefaultModulePath();
