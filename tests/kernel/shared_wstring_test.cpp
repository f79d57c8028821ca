// Tests of the kernel's shared wide string: makers, sharing, MakeUnique and the locale-free ToLower.
#include "kernel_test_support.h"

#include <string>

namespace {

std::u16string TextOf(const JxSharedWString& s) {
    return s.Text() != nullptr ? std::u16string(s.Text()) : u"(null)";
}

TEST(SharedWString, NullAndDefaultStringsHaveNoTextAndCountOne) {
    JxSharedWString from_null = JxSharedWString::FromWide(nullptr);
    JxSharedWString by_default;
    EXPECT_EQ(from_null.Text(), nullptr);
    EXPECT_EQ(from_null.ShareCount(), 1);
    EXPECT_EQ(by_default.Text(), nullptr);
    EXPECT_EQ(by_default.ShareCount(), 1);
}

TEST(SharedWString, FromWideCopiesTheText) {
    char16_t text[] = u"Wheel";
    JxSharedWString s = JxSharedWString::FromWide(text);
    // Changes the source after the call: a string that only pointed at it would now read "Xheel".
    text[0] = u'X';
    EXPECT_EQ(TextOf(s), u"Wheel");
    // An empty text is a text: it must come back as "" and not as the null of a string without
    // text.
    EXPECT_EQ(TextOf(JxSharedWString::FromWide(u"")), u"");
}

TEST(SharedWString, CopiesShareTheRecordUntilTheLastGoes) {
    JxSharedWString original = JxSharedWString::FromWide(u"part");
    {
        JxSharedWString copy(original);
        // Starts with a text of its own, so the assignment has to let go of one record before it
        // joins another.
        JxSharedWString assigned = JxSharedWString::FromWide(u"other");
        assigned = original;
        EXPECT_EQ(copy.Text(), original.Text());
        EXPECT_EQ(assigned.Text(), original.Text());
        EXPECT_EQ(original.ShareCount(), 3);
        // Self-assignment must neither add a share nor drop one; original, copy and assigned still
        // make 3.
        assigned = assigned;
        EXPECT_EQ(original.ShareCount(), 3);
    }
    EXPECT_EQ(original.ShareCount(), 1);
    EXPECT_EQ(TextOf(original), u"part");
}

TEST(SharedWString, MakeUniqueSeparatesOnlyASharedText) {
    JxSharedWString a = JxSharedWString::FromWide(u"name");
    const char16_t* alone = a.Text();
    a.MakeUnique();
    // The same address shows that a sole holder gets no new copy.
    EXPECT_EQ(a.Text(), alone);

    JxSharedWString b(a);
    b.MakeUnique();
    // The shared count of 2 splits into two records of count 1 with equal text at different
    // addresses.
    EXPECT_NE(b.Text(), a.Text());
    EXPECT_EQ(TextOf(b), u"name");
    EXPECT_EQ(a.ShareCount(), 1);
    EXPECT_EQ(b.ShareCount(), 1);

    JxSharedWString none;
    JxSharedWString none_copy(none);
    none_copy.MakeUnique(); // no text: stays shared
    EXPECT_EQ(none.ShareCount(), 2);
}

TEST(SharedWString, ToLowerChangesOnlyItsHandleAndOnlyAsciiCapitals) {
    // U+00C0 and U+03A9 are capitals outside ASCII and must stay, while B, C and X become small.
    JxSharedWString a = JxSharedWString::FromWide(u"\u00C0BC-Xy\u03A9");
    JxSharedWString b(a);
    b.ToLower();
    EXPECT_EQ(TextOf(b), u"\u00C0bc-xy\u03A9");
    EXPECT_EQ(TextOf(a), u"\u00C0BC-Xy\u03A9");
    // Back to 1, since b left the shared record before it changed its text.
    EXPECT_EQ(a.ShareCount(), 1);

    JxSharedWString none;
    none.ToLower();
    EXPECT_EQ(none.Text(), nullptr);
}

} // namespace
