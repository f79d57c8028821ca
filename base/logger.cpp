// The logger record and the module's one instance on standard output.
#include "base/logger.h"

#include "base/file_utils.h"
#include "base/text_string.h"

#include <string>

TLogger gLogger(TLogger::kKindModule, nullptr, nullptr, 1, false);

TLogger::TLogger(int32_t kind, const TString* name, const TString* path, int32_t level, bool append)
    : kind_(kind), output_(stdout), level_(level) {
    if (kind != kKindFile || name == nullptr)
        return;
    TString file_name;
    if (path != nullptr) {
        file_name.Assign(*path);
    } else {
        file_name.Assign(*name);
        file_name.Append(".txt");
    }
    std::string os_path;
    if (!OsPathOf(file_name, os_path))
        return;
    FILE* file = std::fopen(os_path.c_str(), append ? "ab+e" : "wb+e");
    if (file != nullptr)
        output_ = file;
}

TLogger::~TLogger() {
    if (output_ != stdout) {
        std::fclose(output_);
        output_ = stdout;
    }
}
