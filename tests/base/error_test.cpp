// Texts of the status codes.
#include "base/error.h"

#include <gtest/gtest.h>

#include <iterator>

// Pins the text that GetText returns for each status code: the position in the table is the code,
// so entries can't be reordered, and numbers without a text of their own give the fallback text.
// The second test shows that only the low 24 bits choose the text.
TEST(Error, EveryCodeHasItsText) {
    const char* const expected[] = {
        "Success",
        "Can't open file",
        "End of archive",
        "Can't seek to position",
        "Not implemented",
        "Split Path Failure",
        "Pointer not NULL while it should be",
        "NULL Pointer",
        "Allocation Error",
        "Bad Size for Container",
        "Index out of boundaries",
        "Invalid checked value",
        "Can't read data",
        "Not enough bytes written",
        "Not Implemented",
        "Unmanaged error code",
        "Unmanaged error code",
        "Unmanaged error code",
        "Unzip Error No File Found",
        "Unzip Error Not Zipped",
        "Unzip Error Open File",
        "Unzip Error Get Info",
        "Unzip Error Go to Next File",
        "Unzip Error Invalid Filename",
        "Invalid LAOLA header",
        "Laola directory doesn't exists",
        "Unmanaged error code",
    };
    for (int code = 0; code < static_cast<int>(std::size(expected)); ++code)
        EXPECT_STREQ(TError(code).GetText(), expected[code]) << "code " << code;
}

TEST(Error, HighBitsDoNotChangeTheText) {
    struct Case {
        int32_t code;
        const char* text;
    };
    // The shift binds tighter than the or, so 5 | 1 << 24 is 0x1000005 and its low 24 bits are 5.
    // Both -1 and 0x1000000 - 1 leave 0xFFFFFF, which has no text.
    const Case cases[] = {
        {5 | 1 << 24, "Split Path Failure"},
        {static_cast<int32_t>(0xFF000000u), "Success"},
        {-1, "Unmanaged error code"},
        {1 << 24 | 26, "Unmanaged error code"},
        {0x1000000 - 1, "Unmanaged error code"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(TError(c.code).GetText(), c.text) << "code " << c.code;
}
