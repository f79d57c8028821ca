// Runs saved inputs through a fuzz target's entry point without libFuzzer: each argument is a file, or a
// folder whose files are all run (a missing folder holds none), or -timeout=SECONDS as libFuzzer takes it
// (0, the default, sets no limit). A failed check, a sanitizer report or an input that runs out of time ends
// the process, so the test fails on the input named last.
#include "fuzz/fuzz_input.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// A decoder that loops for ever is a finding like any other: the alarm ends the run.
void OnTimeout(int) {
    constexpr char kText[] = "input ran out of time (the one named last)\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
    _exit(1);
}

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& argument) {
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    if (std::filesystem::is_directory(argument, error)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argument)) {
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        }
        std::sort(inputs.begin(), inputs.end());
    } else if (std::filesystem::exists(argument, error)) {
        inputs.push_back(argument);
    }
    return inputs;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t count = 0;
    unsigned timeout = 0;
    std::signal(SIGALRM, OnTimeout);
    for (int i = 1; i < argc; ++i) {
        constexpr std::string_view kTimeout = "-timeout=";
        if (std::string_view(argv[i]).starts_with(kTimeout)) {
            timeout = static_cast<unsigned>(std::strtoul(argv[i] + kTimeout.size(), nullptr, 10));
            continue;
        }
        for (const std::filesystem::path& path : InputsOf(argv[i])) {
            std::ifstream stream(path, std::ios::binary);
            if (!stream) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "%s\n", path.c_str());
            // An exact block on the heap, so that a read past the input's end shows.
            const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
            std::copy(bytes.begin(), bytes.end(), exact.get());
            alarm(timeout);
            LLVMFuzzerTestOneInput(exact.get(), bytes.size());
            alarm(0);
            ++count;
        }
    }
    std::fprintf(stderr, "%zu inputs ran\n", count);
    return 0;
}
