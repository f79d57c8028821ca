// The host as jxhost builds it, for tests that load the module: the auto-close registry first, then the
// module, its readers and the callbacks handed over.
#pragma once

#include "host/jx_io_and_progress.h"
#include "hostapp/host_module.h"
#include "hostapp/host_readers.h"

#include <string>

struct TLoadedHost {
    THostModule module;
    THostReaders readers;
    std::string error; // why the host is not ready
    bool ready = false;

    // Loads the built module and hands it the callbacks; ready false with the error when a step fails.
    explicit TLoadedHost(const S_io_and_progress& callbacks);
};

// The process's one host, made at the first call with the callbacks and never unloaded, as jxhost holds it.
// Later calls return that host unchanged: the module takes its callbacks once per process, so every call in
// an executable passes the same ones.
TLoadedHost& LoadedHost(const S_io_and_progress& callbacks);
