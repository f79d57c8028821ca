// Test helpers for message texts: the fake message module, message files, scratch directories, captures.
#include "tests/support/message_support.h"

#include "base/message_file_header.h"
#include "base/message_scrambler.h"
#include "base/message_text.h"
#include "platform/jx_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace {

// The code under test holds the library; NOLOAD finds it without loading another copy, and the handle is
// closed again so that the module can still unload it.
template <typename Function>
Function* FindFakeFunction(const char* name) {
    void* handle = dlopen(kFakeMessageModule, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        ADD_FAILURE() << "the fake message module is not loaded";
        return nullptr;
    }
    // The pointer outlives dlclose because the code under test still holds the library. Callers
    // use it at once; kept past UnloadMessageModule it would dangle.
    auto* function = reinterpret_cast<Function*>(dlsym(handle, name));
    dlclose(handle);
    if (function == nullptr)
        ADD_FAILURE() << "the fake message module lacks " << name;
    return function;
}

void SetFakeAnswer(std::u16string_view key, std::u16string_view text, int result, bool throws) {
    using TSetter = void(const char16_t*, const char16_t*, std::size_t, int, bool);
    // The key is copied to gain a terminating zero, and the copy lives until the call returns. The
    // text goes with its length, so it may hold zeros or lack a terminator.
    if (TSetter* set = FindFakeFunction<TSetter>("FakeMessageSetAnswer"))
        set(std::u16string(key).c_str(), text.data(), text.size(), result, throws);
}

// The sink is a plain function without a context argument, so the lines have to live in one list
// that all captures share.
std::vector<std::string>& BoxLines() {
    static std::vector<std::string> lines;
    return lines;
}

void CollectBox(const std::string& line) {
    BoxLines().push_back(line);
}

} // namespace

void FakeMessageAnswer(std::u16string_view key, std::u16string_view text, int result) {
    SetFakeAnswer(key, text, result, false);
}

void FakeMessageThrow(std::u16string_view key) {
    // The fake tests throws before it looks at the result, so the empty text and the 1 are never
    // used.
    SetFakeAnswer(key, u"", 1, true);
}

void FakeMessageReset() {
    if (auto* reset = FindFakeFunction<void()>("FakeMessageReset"))
        reset();
}

int FakeMessageLastCapacity() {
    auto* capacity = FindFakeFunction<int()>("FakeMessageLastCapacity");
    // -1 means that the function was not found; 0 is what the module reports after a reset.
    return capacity != nullptr ? capacity() : -1;
}

// A failed ASSERT leaves just this helper and the calling test runs on, so a test that cannot
// continue must check HasFatalFailure. The reset drops answers left by an earlier test if the
// library stayed loaded.
void LoadFakeMessageModule() {
    ASSERT_TRUE(LoadMessageModule(kFakeMessageModule16));
    ASSERT_NE(gMessageFunction, nullptr);
    FakeMessageReset();
}

// Unloads by asking for a library that does not exist: the load fails and must leave no module
// behind. The local capture collects what the failure reports.
void UnloadMessageModule() {
    TBoxCapture boxes;
    EXPECT_FALSE(LoadMessageModule(u"/nonexistent/jx-no-message-module.so"));
    EXPECT_EQ(gMessageModule, nullptr);
}

// Low byte first, without a byte order mark or a terminator: u"A" gives 41 00. A surrogate pair is
// written as its two units.
std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string ScrambledMessageFile(std::u16string_view key, std::u16string_view language,
                                 std::string_view body) {
    unsigned char header[kMessageHeaderBytes];
    EXPECT_TRUE(
        BuildMessageFileHeader(std::u16string(key).c_str(), std::u16string(language).c_str(), header));
    std::string image(reinterpret_cast<const char*>(header), sizeof(header));
    image.append(body);
    TMessageScrambler scrambler;
    // Has to come before Apply, which then runs once over header and body together; the body is
    // therefore passed in plain form.
    scrambler.PrepareForNewFile();
    scrambler.Apply(reinterpret_cast<unsigned char*>(image.data()), image.size());
    return image;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
}

std::string WriteMessageFile(const std::string& dir, std::u16string_view key, std::u16string_view language,
                             std::string_view body) {
    std::filesystem::path name = std::filesystem::path(dir) / std::filesystem::path(key);
    // += appends to the file name, where / would start a new path component: key "abc" and
    // language "en" give abc.en in dir.
    name += std::filesystem::path(u"." + std::u16string(language));
    WriteBytes(name.string(), ScrambledMessageFile(key, language, body));
    return name.string();
}

TScratchDirectory::TScratchDirectory() {
    std::string pattern = "/tmp/jx-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable string, and the path is taken from
    // it afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

TScratchDirectory::~TScratchDirectory() {
    std::error_code ignored;
    // The overload with an error code reports a failure there instead of throwing, which a
    // destructor must not do.
    std::filesystem::remove_all(path_, ignored);
}

std::string TScratchDirectory::Sub(const std::string& name, bool make_directory) const {
    std::string path = path_ + "/" + name;
    if (make_directory)
        std::filesystem::create_directories(path);
    return path;
}

std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    // A directory that cannot be opened gives an empty list instead of an exception. The order of
    // entries is unspecified, hence the sort below.
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TScopedEnvironment::TScopedEnvironment(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // Tells an unset variable from an empty one, so the destructor can restore either. The old
    // value is copied before setenv, which may invalidate the pointer from getenv.
    was_set_ = old != nullptr;
    if (was_set_)
        old_value_ = old;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// For nested scopes on one variable, the inner one must end first, or the wrong value is left
// behind.
TScopedEnvironment::~TScopedEnvironment() {
    if (was_set_)
        setenv(name_.c_str(), old_value_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// One capture at a time: a second one empties the shared list, and its end removes the sink for
// both. UnloadMessageModule makes one too, so read the lines before calling it.
TBoxCapture::TBoxCapture() {
    BoxLines().clear();
    JxSetMessageBoxSink(CollectBox);
}

TBoxCapture::~TBoxCapture() {
    JxSetMessageBoxSink(nullptr);
}

// Refers to the live list, which grows with each box; copy it to compare before and after.
const std::vector<std::string>& TBoxCapture::Lines() const {
    return BoxLines();
}
