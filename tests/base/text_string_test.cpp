// Tests of TString: construction and detection, aliasing sources, exact blocks, searches and wide forms.
#include "base/text_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>

// Reserve(SIZE_MAX) must see the heap refuse, not the sanitizer abort.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

// Keeps a string without text apart from an empty one in failure output, and avoids building a
// std::string from null.
std::string Bytes(const TString& s) {
    return s.text != nullptr ? std::string(s.text) : std::string("(no text)");
}

// A null wide form likewise gets its own marker, so that it cannot pass for an empty text.
std::u16string WideOf(const char16_t* wide) {
    return wide != nullptr ? std::u16string(wide) : std::u16string(u"(null)");
}

} // namespace

TEST(TString, NarrowTextIsDetectedAndConvertedToUtf8) {
    // The capacity is the UTF-8 length plus the zero: 4 Latin-1 bytes become 5, so 6 in all, and
    // two Shift-JIS characters become 3 bytes each, so 7. In the last row 0xEC would open a
    // three-byte UTF-8 sequence, but 0x61 cannot continue one, and the text is taken as Latin-1.
    struct {
        const char* input;
        const char* expected;
        uint64_t capacity;
    } cases[] = {
        {"caf\xE9", "caf\xC3\xA9", 6},
        {"caf\xC3\xA9", "caf\xC3\xA9", 6},
        {"", "", 1},
        {"\x82\xA0\x82\xA2", "\xE3\x81\x82\xE3\x81\x84", 7},
        {"\xEC\x61\xEC\x62", "\xC3\xAC\x61\xC3\xAC\x62", 7},
    };
    for (const auto& c : cases) {
        TString s(c.input);
        EXPECT_EQ(Bytes(s), c.expected) << c.input;
        EXPECT_EQ(s.capacity, c.capacity) << c.input;
    }
    // The cast chooses the narrow constructor, since a bare nullptr would fit the wide one as
    // well. Null leaves no text at all, whereas "" above gets a block of 1 byte.
    TString none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.text, nullptr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Length(), 0u);
}

TEST(TString, WideTextBecomesUtf8AndTheFirstCachedForm) {
    TString s(u"a\u00E9\U0001F600");
    EXPECT_EQ(Bytes(s), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(s.capacity, 0u) << "the encoder's block has no recorded room";
    ASSERT_NE(s.conversions, nullptr);
    EXPECT_EQ(s.conversions->kind, TConvertedString::kByDecoder);
    // The wide form made during construction is handed out as it is, without decoding again.
    EXPECT_EQ(s.Wide(), s.conversions->text);

    // A high surrogate with no low one after it cannot be encoded. The whole text is then refused,
    // not just the bad unit, and no wide form is kept.
    const char16_t lone[] = {u'a', 0xD800, 0};
    TString broken(lone);
    EXPECT_EQ(broken.text, nullptr);
    EXPECT_EQ(broken.conversions, nullptr);
    EXPECT_EQ(TString(static_cast<const char16_t*>(nullptr)).text, nullptr);
}

TEST(TString, WideTextKeepsFileNameByteEscapesForTheOwnDecoderOnly) {
    // A Latin-1 file name and a pair beside it.
    const std::u16string wide = u"caf\xDCE9\U0001F600\xDC80";
    TString escaped(wide.c_str());
    // Each escape is written as a three-byte sequence: 0xDCE9 becomes ED B3 A9 and 0xDC80 becomes
    // ED B2 80. The pair between them is joined into one four-byte character, so the low surrogate
    // after it still counts as lone.
    EXPECT_EQ(Bytes(escaped), "caf\xED\xB3\xA9\xF0\x9F\x98\x80\xED\xB2\x80");
    TString copy(escaped); // no cached form: decoded again
    EXPECT_EQ(WideOf(copy.Wide()), wide);
    // Encoded surrogates are not well-formed UTF-8, so the strict conversion refuses what the
    // string's own decoder accepts.
    EXPECT_EQ(copy.WideByCodePage(), nullptr);
    // Another lone low surrogate is no escape.
    const char16_t other[] = {u'a', 0xDC7F, 0};
    EXPECT_EQ(TString(other).text, nullptr);
}

TEST(TString, SourcesInsideTheStringSurviveTheirOwnBlockBeingReplaced) {
    // Strings made from wide text have capacity 0, so every change below needs a new block.
    TString s(u"abc");
    // The source is the very block being replaced, so that block may be released only after its
    // bytes are copied.
    s.Assign(s);
    EXPECT_EQ(Bytes(s), "abc");

    TString appended(u"abc");
    appended.Append(appended);
    EXPECT_EQ(Bytes(appended), "abcabc");

    TString tail(u"abc");
    // The argument points into the middle of the old block, so comparing it with the start of the
    // text would not be enough to notice the overlap.
    tail.Assign(tail.text + 1);
    EXPECT_EQ(Bytes(tail), "bc");

    // With room in the block: the copy overlaps its source.
    TString roomy("abcdef");
    roomy.Append(roomy.text + 2);
    EXPECT_EQ(Bytes(roomy), "abcdefcdef");
    // Moves "efcdef" and its zero from offset 4 to offset 0 of the same block. The two ranges
    // share bytes, so the copy must allow overlap.
    roomy.Assign(roomy.text + 4);
    EXPECT_EQ(Bytes(roomy), "efcdef");
    roomy.Reserve(20);
    // The result needs 12 bytes and 20 are reserved, so the block stays. The first appended byte
    // lands on the zero that ends the source, so the source length must be taken before copying.
    roomy.Append(roomy.text + 1);
    EXPECT_EQ(Bytes(roomy), "efcdeffcdef");

    TString replaced("abcabc");
    // The pattern is "abc" and the replacement "bc", both read from the text being rewritten. They
    // must stay intact until both matches are replaced.
    EXPECT_EQ(replaced.ReplaceAll(replaced.text + 3, replaced.text + 4), 2);
    EXPECT_EQ(Bytes(replaced), "bcbc");
}

TEST(TString, AssigningNothingLeavesNoText) {
    TString s("abc");
    s.Assign(TString());
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.capacity, 0u);
    TString t("abc");
    t.Assign(static_cast<const char*>(nullptr));
    EXPECT_EQ(t.text, nullptr);
    // Null adds nothing and leaves the string without text, unlike the empty string appended next.
    t.Append(static_cast<const char*>(nullptr));
    EXPECT_EQ(t.text, nullptr);
    t.Append("");
    EXPECT_EQ(Bytes(t), "") << "appending to no text makes an empty text";
}

TEST(TString, BlocksAreExactAndAssignmentNeverShrinksThem) {
    TString s(u"abc");
    // The request is raised to 3 + 1 = 4, so Reserve cannot cut the text or its zero.
    s.Reserve(1); // below length + 1: clamped
    EXPECT_EQ(Bytes(s), "abc");
    EXPECT_EQ(s.capacity, 4u);

    // The steps run in order on one string, so each row starts from the text and capacity the row
    // before it left. Moving or removing one changes the expectations after it.
    struct {
        const char* step;
        // Lambdas without captures convert to this pointer type. Where a method has no result to
        // check, the comma expression supplies 0.
        uint64_t (*run)(TString&);
        uint64_t result;
        const char* text;
        uint64_t capacity;
    } steps[] = {
        // From "abcde": the last byte, into an exact block.
        {"Erase(4, 1)", [](TString& t) { return t.Erase(4, 1); }, 1, "abcd", 5},
        {"Append(x)", [](TString& t) { return t.Append("x"), uint64_t{0}; }, 0, "abcdx", 6},
        // Running past the end: cut in place.
        {"Erase(1, 10)", [](TString& t) { return t.Erase(1, 10); }, 4, "a", 6},
        {"Erase(1, 1)", [](TString& t) { return t.Erase(1, 1); }, 0, "a", 6},
        {"Erase(0, 0)", [](TString& t) { return t.Erase(0, 0); }, 0, "a", 6},
        {"Assign(xyz)", [](TString& t) { return t.Assign("xyz"), uint64_t{0}; }, 0, "xyz", 6},
        // One byte: always exactly length + 2.
        {"Append('!')", [](TString& t) { return t.Append('!'), uint64_t{0}; }, 0, "xyz!", 5},
        {"Append('?')", [](TString& t) { return t.Append('?'), uint64_t{0}; }, 0, "xyz!?", 6},
        {"Assign(long)", [](TString& t) { return t.Assign("0123456789"), uint64_t{0}; }, 0, "0123456789", 11},
        {"Assign(a)", [](TString& t) { return t.Assign("a"), uint64_t{0}; }, 0, "a", 11},
        {"Append('\\0')", [](TString& t) { return t.Append('\0'), uint64_t{0}; }, 0, "a", 11},
    };
    TString t("abcde");
    // Appending "x" to "abcd" needs 6 bytes and gets exactly 6. Assigning "xyz" keeps those 6, but
    // appending '!' makes a block of 3 + 2 = 5, so a one-byte append can shrink the capacity.
    // Assigning "a" after the ten digits keeps 11, and appending a zero byte changes nothing.
    for (const auto& step : steps) {
        EXPECT_EQ(step.run(t), step.result) << step.step;
        EXPECT_EQ(Bytes(t), step.text) << step.step;
        EXPECT_EQ(t.capacity, step.capacity) << step.step;
    }
    EXPECT_EQ(TString().Erase(0, 1), 0u);
}

TEST(TString, ReserveBeyondTheHeapThrowsAndKeepsTheString) {
    TString s("abc");
    const char* before = s.text;
    EXPECT_THROW(s.Reserve(SIZE_MAX), std::bad_alloc);
    // The old block may be given up only once the new one is there, so a failed request leaves
    // pointer, text and capacity untouched.
    EXPECT_EQ(s.text, before);
    EXPECT_EQ(Bytes(s), "abc");
    EXPECT_EQ(s.capacity, 4u);
}

TEST(TString, FormatTakesUpTo1023BytesWhole) {
    TString s("old");
    s.Format("%s_%d", "material", 3);
    EXPECT_EQ(Bytes(s), "material_3");

    // 1023 bytes and the zero make 1024. One byte more is not truncated: the output is dropped as
    // a whole.
    const std::string fits(1023, 'x'), too_long(1024, 'y');
    s.Format("%s", fits.c_str());
    EXPECT_EQ(Bytes(s), fits);
    // Fills the cache first. Without this call the later check for dropped wide forms would pass
    // without showing anything.
    const char16_t* wide = s.Wide();
    ASSERT_NE(wide, nullptr);
    s.Format("%s", too_long.c_str());
    EXPECT_EQ(Bytes(s), fits) << "a longer output keeps the old text";
    EXPECT_EQ(s.conversions, nullptr) << "but drops its wide forms";
    // The argument for %n is null, so the format has to be refused before it is carried out, as %n
    // stores through its argument.
    s.Format("%d%n", 1, nullptr);
    EXPECT_EQ(Bytes(s), fits) << "a refused format keeps the old text";
}

TEST(TString, CopiesOwnTheirBlocks) {
    TString a("abc");
    {
        TString b;
        b = a;
        // Different addresses show that assignment copies the bytes. Both copies are destroyed at
        // the end of this block, and the original must still be readable after it.
        EXPECT_NE(b.text, a.text);
        TString c(b);
        EXPECT_EQ(Bytes(c), "abc");
        // Self-assignment must not release the block before reading from it.
        b = b;
        EXPECT_EQ(Bytes(b), "abc");
    }
    EXPECT_EQ(Bytes(a), "abc");

    TString moved(std::move(a));
    EXPECT_EQ(Bytes(moved), "abc");
    // A moved-from string has no text, so its destructor cannot release the block that now belongs
    // to the other string.
    EXPECT_EQ(a.text, nullptr);
    TString target("xyz");
    target = std::move(moved);
    EXPECT_EQ(Bytes(target), "abc");
    EXPECT_EQ(moved.text, nullptr);
}

TEST(TString, WideFormsAreCachedUntilTheTextChanges) {
    TString s("path/name");
    const char16_t* first = s.Wide();
    EXPECT_EQ(s.Wide(), first) << "the same pointer twice";
    EXPECT_EQ(WideOf(first), u"path/name");
    // The two wide forms are cached separately, so asking for one does not replace the other.
    EXPECT_EQ(WideOf(s.WideByCodePage()), u"path/name");
    EXPECT_EQ(s.WideByCodePage(), s.WideByCodePage());

    // A change of text invalidates both wide forms, so the pointer taken above must not be used
    // from here on.
    s.Append("2");
    EXPECT_EQ(WideOf(s.Wide()), u"path/name2");
    EXPECT_EQ(WideOf(s.WideByCodePage()), u"path/name2");
    EXPECT_EQ(s.ReplaceChar('/', '\\'), 1);
    EXPECT_EQ(WideOf(s.Wide()), u"path\\name2");
    // Removes "path" and the backslash, five bytes in all. Each kind of change, append, replace
    // and erase, has to drop the cached forms.
    EXPECT_EQ(s.Erase(0, 5), 5u);
    EXPECT_EQ(WideOf(s.Wide()), u"name2");
    EXPECT_EQ(WideOf(s.WideByCodePage()), u"name2");

    // No text has no wide form, while an empty text has an empty one.
    EXPECT_EQ(TString().Wide(), nullptr);
    EXPECT_EQ(WideOf(TString("").Wide()), u"");
}

// A wide pointer taken before an append of nothing still points at the text: nothing changed.
TEST(TString, AppendingNothingKeepsTheBlockAndTheWideForms) {
    TString unrecorded(u"abc"); // capacity 0: no room recorded
    TString exact("abc");
    TString roomy("abc");
    roomy.Reserve(16);
    // The capacities are 0, 4 and 16, so an append of nothing is tried with no recorded room, with
    // no spare room and with plenty.
    for (TString* s : {&unrecorded, &exact, &roomy}) {
        SCOPED_TRACE(s->capacity);
        const char* block = s->text;
        const uint64_t capacity = s->capacity;
        // Both wide forms are made before the appends, so there is something cached that could be
        // lost.
        const char16_t* wide = s->Wide();
        const char16_t* strict = s->WideByCodePage();
        s->Append("");
        s->Append(TString(""));
        s->Append(TString());
        EXPECT_EQ(s->text, block);
        EXPECT_EQ(s->capacity, capacity);
        EXPECT_EQ(s->Wide(), wide);
        EXPECT_EQ(s->WideByCodePage(), strict);
        EXPECT_EQ(WideOf(wide), u"abc");
        EXPECT_EQ(WideOf(strict), u"abc");
    }
}

TEST(TString, OnlyTheStrictWideFormRefusesIllFormedUtf8) {
    TString overlong;
    // Assign stores the bytes as they are, while the constructor would detect and convert them.
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    overlong.Assign("a\xC0\xAF"
                    "b"); // an overlong '/'
    EXPECT_EQ(WideOf(overlong.Wide()), u"a/b");
    EXPECT_EQ(overlong.WideByCodePage(), nullptr);
    EXPECT_EQ(overlong.WideByCodePage(), nullptr) << "tried again, still refused";

    TString latin1;
    latin1.Assign("caf\xE9");
    // 0xE9 opens a three-byte sequence that the text ends before completing. The lenient decoder
    // accepts an overlong form but not a cut one.
    EXPECT_EQ(latin1.Wide(), nullptr);
    EXPECT_EQ(latin1.WideByCodePage(), nullptr);
    EXPECT_EQ(latin1.conversions, nullptr) << "failures are not cached";
}

TEST(TString, SearchesAndPieces) {
    // The slashes are at 1 and 3 and the length is 5, which the positions below refer to.
    const TString s("a/b/c");
    EXPECT_EQ(s.Find('/'), 1);
    EXPECT_EQ(s.Find('/', 2), 3);
    EXPECT_EQ(s.Find('/', 5), -1) << "start at the length";
    EXPECT_EQ(s.Find('\0', 2), 5) << "the zero is found at the length";
    EXPECT_EQ(s.Find("b/"), 2);
    EXPECT_EQ(s.Find("", 3), 3);
    // Only one byte is left from position 4, so a two-byte pattern must not be compared past the
    // end.
    EXPECT_EQ(s.Find("c/", 4), -1);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(s.ReverseFind('/'), 3);
    // The search begins before the given position, so the slash at 3 itself is not found and the
    // one at 1 is.
    EXPECT_EQ(s.ReverseFind('/', 3), 1);
    EXPECT_EQ(s.ReverseFind('/', 5), -1) << "pos at the length";
    EXPECT_EQ(s.ReverseFind('\0'), -1);
    EXPECT_EQ(TString().Find('a'), -1);
    EXPECT_EQ(TString().ReverseFind('a'), -1);

    EXPECT_EQ(Bytes(s.Left(0)), "");
    EXPECT_EQ(Bytes(s.Left(3)), "a/b");
    EXPECT_EQ(Bytes(s.Right(3)), "b/c");
    // A count beyond the length gives the whole text.
    EXPECT_EQ(Bytes(s.Right(9)), "a/b/c");
    TString raw;
    raw.Assign("x\xE9y");
    EXPECT_EQ(Bytes(raw.Right(2)), "\xE9y") << "pieces are copied without detection";

    EXPECT_TRUE(s.EndsWith(TString("/c")));
    // An empty ending never matches, not even at the end of an empty text, unlike the usual
    // convention for suffixes.
    EXPECT_FALSE(s.EndsWith(TString("")));
    EXPECT_FALSE(TString("").EndsWith(TString("")));
    // An ending longer than the text must be refused before comparing, as it would start in front
    // of the text.
    EXPECT_FALSE(s.EndsWith(TString("xa/b/c")));

    EXPECT_TRUE(TString("").IsAscii());
    EXPECT_FALSE(raw.IsAscii());
    TString high;
    // 0x80 is the lowest byte that is not ASCII. Assign keeps it raw, so the check sees this very
    // byte.
    high.Assign("\x80");
    EXPECT_FALSE(high.IsAscii());
}

TEST(TString, ReplaceAllNeverSearchesInsertedText) {
    TString s("aa");
    // The search goes on behind the inserted text. The replacement contains the pattern, so
    // searching it again would never come to an end.
    EXPECT_EQ(s.ReplaceAll("a", "aa"), 2);
    EXPECT_EQ(Bytes(s), "aaaa");

    TString path("\\\\server\\\\share\\\\x");
    // The start position 1 spares the leading pair: at 1 a backslash is followed by "s", so only
    // the two later pairs are replaced. From 0 the count would be 3 and the path would lose its
    // double start.
    EXPECT_EQ(path.ReplaceAll("\\\\", "\\", 1), 2);
    EXPECT_EQ(Bytes(path), "\\\\server\\share\\x");

    TString none("abc");
    // An empty pattern would match everywhere, so it counts as no match.
    EXPECT_EQ(none.ReplaceAll("", "x"), 0);
    EXPECT_EQ(none.ReplaceAll("abcd", "x"), 0);
    EXPECT_EQ(TString().ReplaceAll("a", "b"), 0);
}

TEST(TString, ConcatenationDetectsOnlyAnEmptyLeftSide) {
    // With nothing on the left the right side goes through detection, and the Latin-1 byte becomes
    // two UTF-8 bytes. After "x", in the next line, the same byte is appended raw.
    EXPECT_EQ(Bytes(TString("") + "\xE9"), "\xC3\xA9");
    EXPECT_EQ(Bytes(TString("x") + "\xE9"), "x\xE9");
    EXPECT_EQ(Bytes(TString("x") + static_cast<const char*>(nullptr)), "x");
    EXPECT_EQ(Bytes(TString("ab") + TString("cd")), "abcd");
    // The sum gets an exact block: 4 bytes of text and the zero.
    EXPECT_EQ((TString("ab") + TString("cd")).capacity, 5u);
    EXPECT_EQ(Bytes(TString() + TString("cd")), "cd");
    EXPECT_EQ(Bytes(TString("ab") + TString()), "ab");
}

TEST(TString, ModuleConstants) {
    EXPECT_EQ(Bytes(EmptyTString()), "");
    EXPECT_EQ(EmptyTString().capacity, 1u);
    EXPECT_EQ(Bytes(BackslashTString()), "\\");
    EXPECT_EQ(WideOf(BackslashTString().Wide()), u"\\");
    EXPECT_EQ(std::string(Base64Alphabet()).size(), 64u);
    // Positions 60 to 63 end in "+/", which is the standard alphabet and not the variant for URLs
    // with "-_".
    EXPECT_EQ(std::string(Base64Alphabet()).substr(60), "89+/");
}
