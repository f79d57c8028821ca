// The reader's progress reports: modes, the position counter, and the record as it stands at each call.
#include "reader/reader_progress.h"

#include "base/io_and_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Checks that the progress functions reach the host's slots with the right mode, total and
// position. The recording slots of each host tag append to this one list, so it shows the order of
// calls across hosts. A test puts a record in gIoAndProgress, calls the progress functions and
// compares the list, and the fixture restores the record and the position counter afterwards.
std::vector<std::string> gReports;

// A host's progress slots, each report prefixed with the host's tag.
template <char kTag>
struct TRecordingHost {
    // The slots are plain function pointers without a context argument, so the tag has to be part
    // of the type.
    static void Report(const std::string& text) { gReports.push_back(std::string(1, kTag) + " " + text); }
    static void Begin(int mode) { Report("begin " + std::to_string(mode)); }
    static void Total(std::uint32_t total) { Report("total " + std::to_string(total)); }
    static void Position(std::uint32_t position) { Report("position " + std::to_string(position)); }
    static void End() { Report("end"); }

    static S_io_and_progress Record() {
        S_io_and_progress record = DefaultIoAndProgress();
        record.progress_begin = &Begin;
        record.progress_total = &Total;
        record.progress_position = &Position;
        record.progress_end = &End;
        return record;
    }
};

class ReaderProgress : public ::testing::Test {
protected:
    void SetUp() override { gReports.clear(); }
    void TearDown() override {
        gIoAndProgress = saved_record_;
        gProgressPosition = saved_position_;
    }

private:
    // Copied when the fixture is constructed, before the test body can change the globals.
    S_io_and_progress saved_record_ = gIoAndProgress;
    std::uint32_t saved_position_ = gProgressPosition;
};

TEST_F(ReaderProgress, ReportsModesTotalAndPosition) {
    gIoAndProgress = TRecordingHost<'a'>::Record();
    ProgressBegin(true);
    ProgressBegin(false);
    // Above 2147483647, so passing through a signed 32-bit value would show as a different number.
    ProgressSetTotal(4000000000u);
    gProgressPosition = 0;
    // A step advances the counter and then reports it: 0 gives 1, then 2. ProgressSetPosition
    // below sends 41 without advancing it.
    ProgressStep();
    ProgressStep();
    gProgressPosition = 41;
    ProgressSetPosition();
    ProgressEnd();
    EXPECT_EQ(gReports, (std::vector<std::string>{"a begin 1", "a begin 3", "a total 4000000000",
                                                  "a position 1", "a position 2", "a position 41", "a end"}));
    EXPECT_EQ(gProgressPosition, 41u);
}

TEST_F(ReaderProgress, ReachesTheRecordAsItStandsAtEachCall) {
    gIoAndProgress = TRecordingHost<'a'>::Record();
    ProgressBegin(true);
    // Swapped in the middle of a phase: a record remembered from the begin call would give "a
    // end".
    gIoAndProgress = TRecordingHost<'b'>::Record();
    ProgressEnd();
    EXPECT_EQ(gReports, (std::vector<std::string>{"a begin 1", "b end"}));
}

// What a host gets before it hands over its callbacks: nothing, and nothing on stdout either.
TEST_F(ReaderProgress, DefaultsIgnoreProgress) {
    gIoAndProgress = DefaultIoAndProgress();
    // Captures until GetCapturedStdout, which also puts stdout back.
    CaptureStdout();
    ProgressBegin(true);
    ProgressSetTotal(3);
    ProgressStep();
    ProgressEnd();
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(gReports.empty());
}

} // namespace
