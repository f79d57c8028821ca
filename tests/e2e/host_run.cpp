// jxhost run as a child program by the end-to-end tests, through posix_spawn.
#include "tests/e2e/host_run.h"

#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the program with its output sent to files, waits for it to end, then reads those files
// back into the result. Using files instead of pipes means the child cannot block on a full pipe
// while the parent waits.
extern char** environ;

namespace {

constexpr int kCaughtFlags = O_WRONLY | O_CREAT | O_TRUNC;

// The child's argv: pointers into the strings of all, then the null that ends it.
std::vector<char*> ArgvOf(std::vector<std::string>& all) {
    // The strings must stay alive and unchanged until the spawn, since only their addresses are
    // kept.
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

THostRun RunHost(const std::vector<std::string>& args, const THostRunPlaces& places) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order added, so the child opens relative output paths from the new
    // directory, while the parent reads them from its own.
    if (!places.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, places.directory.c_str());
    if (places.out.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, places.out.c_str(), kCaughtFlags, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, places.err.c_str(), kCaughtFlags, 0600);
    std::vector<std::string> all = {JX_HOST_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = ArgvOf(all);
    THostRun run;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, JX_HOST_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << JX_HOST_PATH;
        return run;
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    // A child ended by a signal gives -1, which no exit status can equal.
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (!places.out.empty())
        run.out = ReadFileBytes(places.out);
    run.err = ReadFileBytes(places.err);
    return run;
}
