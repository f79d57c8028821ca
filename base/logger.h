// The logger record: a kind, a level and an output stream, a log file it opened itself or standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

class TString;

class TLogger {
public:
    // The kind that writes to a file of its own; every other kind uses standard output.
    static constexpr int32_t kKindFile = 2;
    // The kind of the module's one instance.
    static constexpr int32_t kKindModule = 3;

    // Kind kKindFile with a name opens path, or without one the name followed by ".txt", replacing the
    // file or, with append, appending to it (close-on-exec). Any other kind, no name, or a file that
    // cannot be opened (or a path that OsPathOf does not accept) leaves the output on standard output.
    TLogger(int32_t kind, const TString* name, const TString* path, int32_t level, bool append);
    // Closes an owned file.
    virtual ~TLogger();

    // One owner of the file: a copy would close it twice.
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    [[nodiscard]] int32_t Kind() const { return kind_; }
    [[nodiscard]] int32_t Level() const { return level_; }
    [[nodiscard]] FILE* Output() const { return output_; }

private:
    int32_t kind_;
    int32_t reserved_a_ = 0;
    FILE* output_;
    int32_t reserved_b_ = 0;
    int32_t reserved_c_ = -1;
    int32_t level_;
};

static_assert(!std::is_copy_constructible_v<TLogger> && !std::is_copy_assignable_v<TLogger>);

// The module's one logger: kind kKindModule on standard output, built at load and destroyed at unload.
// Nothing writes through it.
extern TLogger gLogger;
