// The reader's progress reports through the host's callback record, and its position counter.
#include "reader/reader_progress.h"

#include "base/io_and_progress.h"

namespace {

constexpr int kProgressModeImport = 1;
constexpr int kProgressModeConvert = 3;

} // namespace

std::uint32_t gProgressPosition = 0;

void ProgressBegin(bool import) {
    gIoAndProgress.progress_begin(import ? kProgressModeImport : kProgressModeConvert);
}

void ProgressEnd() {
    gIoAndProgress.progress_end();
}

void ProgressSetTotal(std::uint32_t total) {
    gIoAndProgress.progress_total(total);
}

void ProgressSetPosition() {
    gIoAndProgress.progress_position(gProgressPosition);
}

void ProgressStep() {
    ++gProgressPosition;
    ProgressSetPosition();
}
