// What a caller sees of a TError: the status of a support-code call, its code and that code's text.
#include "base/error.h"

#include "base/file_utils.h"
#include "base/text_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PYRK::TFileUtils;

// Through a reference to the base class, as a caller holding any TError reads it.
std::string Seen(const TError& status) {
    return std::to_string(status.code) + " " + status.GetText();
}

} // namespace

TEST(Error, SplitPathStatusesCarryTheirCodeAndText) {
    const struct {
        std::string path;
        const char* seen;
    } cases[] = {
        {"dir/model.obj", "0 Success"},
        {"", "5 Split Path Failure"},
        {"dir/" + std::string(4097, 'n') + ".obj", "8 Allocation Error"},
    };
    for (const auto& c : cases) {
        TString drive, directory, name, extension;
        EXPECT_EQ(Seen(TFileUtils::SplitPath(TString(c.path.c_str()), drive, directory, name, extension)),
                  c.seen)
            << c.path.size();
    }
}

TEST(Error, TextFollowsTheLow24BitsAndUnknownCodesAreUnmanaged) {
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {TError::kSplitPathFailure | 1 << 24, "Split Path Failure"},
        {static_cast<int32_t>(0xFF000000u), "Success"},
        {15, "Unmanaged error code"}, // a gap in the table
        {26, "Unmanaged error code"}, // past its end
        {-1, "Unmanaged error code"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(TError(c.code).GetText(), c.text) << "code " << c.code;
}
