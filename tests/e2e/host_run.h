// jxhost run as a child program by the end-to-end tests: where it runs, where its output goes, how it ended.
#pragma once

#include <string>
#include <vector>

struct THostRunPlaces {
    // The output files are named by absolute paths: they are opened after the child enters the directory.
    std::string directory; // the child's working directory; empty: this process's
    std::string out;       // the file that catches stdout; empty: /dev/null
    std::string err;       // the file that catches stderr
};

struct THostRun {
    int status = -1; // the exit status; -1 when jxhost did not run or did not exit
    std::string out; // empty when stdout went to /dev/null
    std::string err;
};

// Runs jxhost with the arguments and waits for it; a test failure when it cannot be started.
THostRun RunHost(const std::vector<std::string>& args, const THostRunPlaces& places);
