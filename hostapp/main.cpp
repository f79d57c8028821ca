// jxhost: the host program, reduced to what the module needs.
#include "hostapp/host_module.h"
#include "platform/jx_platform.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum ExitStatus : int {
    kExitDone = 0,
    kExitUsage = 1,
    kExitModuleMissing = 2,
    kExitReadFailed = 3,
    kExitWriteFailed = 4,
};

struct HostOptions {
    std::string module_path;
    std::string messages_path;
    bool verbose = false;
    bool progress = false;
};

struct HostContext {
    HostOptions options;
    THostModule module;
};

struct Command {
    const char* name;
    const char* usage;
    // Arguments after the command name; options of the command are its own to parse.
    int (*run)(HostContext& host, const std::vector<std::string>& args);
};

int RunLoad(HostContext& host, const std::vector<std::string>& args);

const Command kCommands[] = {
    {"load", "load the module and list the messages it broadcast", RunLoad},
};

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: jxhost [--module PATH] [--messages PATH] [--verbose] [--progress] COMMAND [ARGS]\n"
                      "\n"
                      "options:\n"
                      "  --module PATH    the module to load (default: libjxassimp.so beside jxhost)\n"
                      "  --messages PATH  the message module handed to the readers\n"
                      "  --verbose        show the module's traces\n"
                      "  --progress       show a progress bar even when stderr is no terminal\n"
                      "  --help           show this text\n"
                      "\n"
                      "commands:\n");
    for (const Command& command : kCommands)
        std::fprintf(out, "  %-8s %s\n", command.name, command.usage);
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "jxhost: %s\n", message.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

// Loads the module named by the options; the error names the path and the loader's reason.
bool LoadModule(HostContext& host) {
    std::string path = host.options.module_path.empty() ? DefaultModulePath() : host.options.module_path;
    std::string error;
    if (!host.module.Load(path, error)) {
        std::fprintf(stderr, "jxhost: %s\n", error.c_str());
        return false;
    }
    return true;
}

int RunLoad(HostContext& host, const std::vector<std::string>& args) {
    if (!args.empty())
        return UsageError("load takes no arguments");
    if (!LoadModule(host))
        return kExitModuleMissing;
    std::printf("loaded %s\n", host.module.Path().c_str());
    for (const JxBroadcast& broadcast : JxTakeBroadcasts())
        std::printf("broadcast message 0x%X wParam=%zu lParam=%zd\n", broadcast.message,
                    static_cast<size_t>(broadcast.wparam), static_cast<ssize_t>(broadcast.lparam));
    return kExitDone;
}

} // namespace

int main(int argc, char** argv) {
    HostContext host;
    int i = 1;
    // Global options come before the command.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return kExitDone;
        } else if (option == "--verbose") {
            host.options.verbose = true;
        } else if (option == "--progress") {
            host.options.progress = true;
        } else if (option == "--module" || option == "--messages") {
            if (i + 1 >= argc)
                return UsageError(option + " needs a path");
            (option == "--module" ? host.options.module_path : host.options.messages_path) = argv[++i];
        } else {
            return UsageError("unknown option " + option);
        }
    }
    if (i >= argc) {
        // Options alone still load the module, so that a missing module is reported.
        if (!host.options.module_path.empty() && !LoadModule(host))
            return kExitModuleMissing;
        return UsageError("no command given");
    }
    std::string name = argv[i++];
    std::vector<std::string> args(argv + i, argv + argc);
    for (const Command& command : kCommands) {
        if (name == command.name)
            return command.run(host, args);
    }
    return UsageError("unknown command " + name);
}
