// jxhost: the host program, reduced to what the module needs.
#include "base/phase_times.h"
#include "host/jx_model_file.h"
#include "hostapp/host_callbacks.h"
#include "hostapp/host_convert.h"
#include "hostapp/host_module.h"
#include "hostapp/host_readers.h"
#include "kernel/jx_kernel_testing.h"
#include "platform/jx_platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs one jxhost command and turns its outcome into an exit status. main creates the stream
// registry, reads the global options into a HostContext and passes the remaining arguments to the
// matching entry of kCommands. Commands that touch model files bind the readers first; dump and
// convert then share ReadModel, which probes, hands over the callbacks and reads. Results go to
// stdout and errors to stderr, so output can be piped. A failing step returns its status at once,
// except that probe goes on through its files.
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
    bool timings = false;
    bool allocator_defaults = false;
};

// Lives in main for the whole command. The readers hold function addresses inside the module, so
// they are usable only once module has loaded.
struct HostContext {
    HostOptions options;
    THostModule module;
    THostReaders readers;
};

struct Command {
    const char* name;
    const char* usage;
    // Arguments after the command name; options of the command are its own to parse.
    int (*run)(HostContext& host, const std::vector<std::string>& args);
};

// Declared ahead because the command table needs their addresses, while the functions themselves
// use helpers defined below it.
int RunLoad(HostContext& host, const std::vector<std::string>& args);
int RunProbe(HostContext& host, const std::vector<std::string>& args);
int RunDump(HostContext& host, const std::vector<std::string>& args);
int RunConvert(HostContext& host, const std::vector<std::string>& args);

const Command kCommands[] = {
    {"load", "load the module and list the messages it broadcast", RunLoad},
    {"probe", "FILE...  print FILE<TAB>READER<TAB>STATUS for each file", RunProbe},
    {"dump", "FILE  read the file and print the model it gives", RunDump},
    {"convert",
     "IN OUT [--ascii] [--texture-folder DIR] [--embed-textures] [--keep-tessellation]\n"
     "         [--active-filter] [--report]  read IN as dump does and write OUT: .obj, .fbx, .gltf, .glb",
     RunConvert},
};

// A host that converts large models keeps big blocks in its heap and its heap's top in memory: with the
// dynamic threshold, each growth of a large buffer takes a fresh mapping and faults its pages in again.
constexpr int kMmapThreshold = 32 << 20; // the largest glibc accepts on 64-bit
constexpr int kTrimThreshold = 1 << 30;

void TuneAllocator() {
    (void)mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    (void)mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "usage: jxhost [--module PATH] [--messages PATH] [--verbose] [--progress] [--timings]\n"
                 "              [--malloc-defaults] COMMAND [ARGS]\n"
                 "\n"
                 "options:\n"
                 "  --module PATH      the module to load (default: libjxassimp.so beside jxhost)\n"
                 "  --messages PATH    the message module handed to the readers\n"
                 "  --verbose          show the module's traces\n"
                 "  --progress         show a progress bar even when stderr is no terminal\n"
                 "  --timings          print each phase's wall time on stderr (phase NAME: SECONDS s)\n"
                 "  --malloc-defaults  leave the allocator's settings to glibc (and GLIBC_TUNABLES);\n"
                 "                     otherwise jxhost sets mmap_threshold 32 MiB, trim_threshold 1 GiB\n"
                 "  --help             show this text\n"
                 "\n"
                 "commands:\n");
    for (const Command& command : kCommands)
        std::fprintf(out, "  %-6s %s\n", command.name, command.usage);
}

// Returns the usage status so that callers can report and leave in one statement.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "jxhost: %s\n", message.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

// Loads the module named by the options; the error names the path and the loader's reason.
bool LoadModule(HostContext& host) {
    // An empty path means that --module was not given, so the module beside the executable is
    // used.
    std::string path = host.options.module_path.empty() ? DefaultModulePath() : host.options.module_path;
    std::string error;
    if (!host.module.Load(path, error)) {
        std::fprintf(stderr, "jxhost: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Loads the module and binds the four readers with the message module of the options.
bool BindReaders(HostContext& host) {
    if (!LoadModule(host))
        return false;
    std::string error;
    if (!host.readers.Bind(host.module, host.options.messages_path, error)) {
        std::fprintf(stderr, "jxhost: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Reads the file with the first reader that accepts it into model, the host's callbacks handed over first.
// The read's exit status: done, or no reader, a failed read or an exception.
int ReadModel(HostContext& host, const std::string& path, JxModelFile& model) {
    THostVerdict verdict = host.readers.Probe(path);
    if (verdict.reader == nullptr || verdict.status != 0) {
        std::fprintf(stderr, "jxhost: no reader accepts %s (%s, status %d)\n", path.c_str(), verdict.name,
                     verdict.status);
        return kExitReadFailed;
    }
    THostCallbackOptions callbacks;
    callbacks.verbose = host.options.verbose;
    callbacks.progress_bar = host.options.progress || isatty(STDERR_FILENO) == 1;
    callbacks.timings = host.options.timings;
    host.readers.HandOverCallbacks(HostCallbacks(callbacks));
    std::string failure;
    std::size_t left_open = 0;
    const auto start = std::chrono::steady_clock::now();
    bool read = host.readers.Read(*verdict.reader, path, model, failure, left_open);
    if (host.options.timings)
        PrintPhase("read", SecondsSince(start));
    if (left_open != 0 && host.options.verbose)
        std::fprintf(stderr, "jxhost: closed %zu stream(s) the module left open\n", left_open);
    if (!read) {
        std::fprintf(stderr, "jxhost: %s\n", failure.c_str());
        return kExitReadFailed;
    }
    return kExitDone;
}

// Lets go of the model, timed with --timings: a large model's release is part of the command's time.
void ReleaseModel(const HostContext& host, JxCountedPtr<JxModelFile>& model) {
    const auto start = std::chrono::steady_clock::now();
    model.Release();
    if (host.options.timings)
        PrintPhase("release", SecondsSince(start));
}

int RunProbe(HostContext& host, const std::vector<std::string>& args) {
    if (args.empty())
        return UsageError("probe needs at least one file");
    if (!BindReaders(host))
        return kExitModuleMissing;
    // One refused file sets the final status to 3, but the loop goes on, so every path gets its
    // line. An FBX file of an unsupported version prints FBX with its status and counts as
    // refused.
    int status = kExitDone;
    for (const std::string& path : args) {
        THostVerdict verdict = host.readers.Probe(path);
        std::printf("%s\t%s\t%d\n", path.c_str(), verdict.name, verdict.status);
        if (verdict.status != 0)
            status = kExitReadFailed;
    }
    return status;
}

int RunDump(HostContext& host, const std::vector<std::string>& args) {
    if (args.size() != 1)
        return UsageError("dump takes one file");
    if (!BindReaders(host))
        return kExitModuleMissing;
    JxCountedPtr<JxModelFile> model(new JxModelFile());
    int status = ReadModel(host, args[0], *model);
    if (status != kExitDone)
        return status;
    std::string dump = JxKernelDump(*model);
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    if (!dump.empty() && dump.back() != '\n')
        std::fputc('\n', stdout);
    ReleaseModel(host, model);
    return kExitDone;
}

// Reads IN along the dump's path, then writes OUT with the writer its extension selects.
int RunConvert(HostContext& host, const std::vector<std::string>& args) {
    TConvertRequest request;
    std::string error;
    if (!ParseConvertArguments(args, request, error))
        return UsageError(error);
    TWriterChoice choice;
    if (!SelectWriter(request.output, choice))
        return UsageError("OUT must end in .obj, .fbx, .gltf or .glb: " + request.output);
    if (!FlagsFitWriter(request.flags, choice, error))
        return UsageError(error);
    if (!BindReaders(host))
        return kExitModuleMissing;
    void* writer = host.module.Bind(choice.entry, error);
    if (writer == nullptr) {
        std::fprintf(stderr, "jxhost: %s\n", error.c_str());
        return kExitModuleMissing;
    }
    JxCountedPtr<JxModelFile> model(new JxModelFile());
    const int status = ReadModel(host, request.input, *model);
    if (status != kExitDone)
        return status;
    // The writers scale by it; the module's report calls do not carry it.
    if (request.flags.report) {
        double unit = 0.0;
        if (model->GetUnit(unit) == 0)
            std::printf("report: model unit=%.9g\n", unit);
        else
            std::printf("report: model unit=-\n");
    }

    // The option lines and statistics that a report object brings come as traces.
    THostCallbackOptions callbacks;
    callbacks.verbose = host.options.verbose || request.flags.report;
    callbacks.progress_bar = host.options.progress || isatty(STDERR_FILENO) == 1;
    callbacks.timings = host.options.timings;
    THostWriterData data(choice, request.flags, request.output, HostCallbacks(callbacks));
    const auto start = std::chrono::steady_clock::now();
    const int written = CallWriter(writer, *model, data.Get());
    if (host.options.timings)
        PrintPhase("write", SecondsSince(start));
    if (written != 0) {
        std::fprintf(stderr, "jxhost: writing %s failed with status %d\n", request.output.c_str(), written);
        return kExitWriteFailed;
    }
    ReleaseModel(host, model);
    return kExitDone;
}

int RunLoad(HostContext& host, const std::vector<std::string>& args) {
    if (!args.empty())
        return UsageError("load takes no arguments");
    // Only the module is loaded here; no reader is bound, so load succeeds even if a binding entry
    // is missing.
    if (!LoadModule(host))
        return kExitModuleMissing;
    std::printf("loaded %s\n", host.module.Path().c_str());
    // Taken after the load, so messages that the module broadcast while it was being loaded are
    // included.
    for (const JxBroadcast& broadcast : JxTakeBroadcasts())
        std::printf("broadcast message 0x%X wParam=%zu lParam=%zd\n", broadcast.message,
                    static_cast<size_t>(broadcast.wparam), static_cast<ssize_t>(broadcast.lparam));
    return kExitDone;
}

} // namespace

int main(int argc, char** argv) {
    // Before the module is loaded: its probes and reads register their streams there.
    CreateAutoCloseRegistry();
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
        } else if (option == "--timings") {
            host.options.timings = true;
        } else if (option == "--malloc-defaults") {
            host.options.allocator_defaults = true;
        } else if (option == "--module" || option == "--messages") {
            if (i + 1 >= argc)
                return UsageError(option + " needs a path");
            (option == "--module" ? host.options.module_path : host.options.messages_path) = argv[++i];
        } else {
            return UsageError("unknown option " + option);
        }
    }
    if (!host.options.allocator_defaults)
        TuneAllocator();
    // The module traces the phases inside its calls only when the host asks, through its environment.
    if (host.options.timings)
        (void)setenv(kPhaseTimesVariable, "1", 1);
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
