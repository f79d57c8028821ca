// The registry variable in a fresh process: ignored until it holds a valid address, then read for good.
#include "base/file_utils.h"

#include "base/text_string.h"
#include "tests/support/message_support.h"
#include "tests/support/test_auto_close_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using PYRK::TFileUtils;

TEST(AutoCloseVariable, IgnoredUntilValidThenReadOnce) {
    TScratchDirectory scratch;
    const TString path(scratch.Sub("f").c_str());
    auto open_and_close = [&] {
        FILE* stream = TFileUtils::Open(path, TString("wb"), true);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(TFileUtils::Close(stream), 0);
    };

    unsetenv(kAutoCloseSectionVariable);
    open_and_close();
    AutoCloseRegistry& registry = TestAutoCloseRegistry();
    PushAutoCloseSection(); // a module that took a bad value would now write somewhere
    const std::string valid = TestAutoCloseRegistryAddress();
    const auto address = reinterpret_cast<uintptr_t>(&registry);
    char misaligned[32];
    std::snprintf(misaligned, sizeof misaligned, "0x%lx", static_cast<unsigned long>(address + 4));
    char seventeen_digits[32];
    std::snprintf(seventeen_digits, sizeof seventeen_digits, "0x0%016lx",
                  static_cast<unsigned long>(address));
    const std::string ignored[] = {"",         "12zz",           "0",          "0x0",      "0x", "(nil)",
                                   misaligned, seventeen_digits, valid + "zz", " " + valid};
    for (const std::string& value : ignored) {
        setenv(kAutoCloseSectionVariable, value.c_str(), 1);
        open_and_close();
        EXPECT_TRUE(registry.users.empty()) << value;
        EXPECT_TRUE(registry.sections.back().empty()) << value;
    }
    PopAutoCloseSection();

    // Valid, with no section: the module enters itself among the users and registers nothing.
    PublishTestAutoCloseRegistry();
    open_and_close();
    EXPECT_EQ(registry.users.size(), 1u);
    EXPECT_EQ(CountAutoCloseUsers(), 1u);

    // Read once: a later value is not looked at.
    setenv(kAutoCloseSectionVariable, "12zz", 1);
    PushAutoCloseSection();
    FILE* stream = TFileUtils::Open(path, TString("rb"), true);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(IsInAutoCloseSection(stream));
    EXPECT_EQ(TFileUtils::Close(stream), 0);
    EXPECT_FALSE(IsInAutoCloseSection(stream));
    EXPECT_EQ(registry.users.size(), 1u);

    // A stream left open is closed by the host when it leaves the section.
    ASSERT_NE(TFileUtils::Open(path, TString("rb"), true), nullptr);
    EXPECT_EQ(PopAutoCloseSection(), 1u);
}
