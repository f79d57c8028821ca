// Test helpers for message texts: the fake message module, message files, scratch directories, captures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The fake message module and the library without DolmOrGetTxt, built beside the tests.
inline constexpr const char* kFakeMessageModule = JX_FAKE_MESSAGE_MODULE;
inline constexpr const char16_t* kFakeMessageModule16 = u"" JX_FAKE_MESSAGE_MODULE;
inline constexpr const char16_t* kFakeModuleWithoutFunction16 = u"" JX_FAKE_MODULE_WITHOUT_FUNCTION;

// Controls of the fake module while the code under test has it loaded. Keys without an answer get
// "[key]" with 1; an answer is copied without its zero when it fills the buffer.
void FakeMessageAnswer(std::u16string_view key, std::u16string_view text, int result = 1);
void FakeMessageThrow(std::u16string_view key);
void FakeMessageReset();
[[nodiscard]] int FakeMessageLastCapacity();

// Loads the fake message module, answers cleared.
void LoadFakeMessageModule();
// Leaves no message module loaded, by loading a path that does not exist (its box is swallowed).
void UnloadMessageModule();

// Plain UTF-16LE bytes of text.
[[nodiscard]] std::string Utf16LeBytes(std::u16string_view text);
// A message file as stored: the header block for key and language, then body (plain bytes), scrambled.
[[nodiscard]] std::string ScrambledMessageFile(std::u16string_view key, std::u16string_view language,
                                               std::string_view body);
// Writes the stored form to dir/KEY.LANGUAGE and returns that path.
std::string WriteMessageFile(const std::string& dir, std::u16string_view key, std::u16string_view language,
                             std::string_view body);
// Writes bytes to path as they are.
void WriteBytes(const std::string& path, std::string_view bytes);

// A fresh directory under /tmp, removed with its contents at the end.
class TScratchDirectory {
public:
    TScratchDirectory();
    TScratchDirectory(const TScratchDirectory&) = delete;
    TScratchDirectory& operator=(const TScratchDirectory&) = delete;
    ~TScratchDirectory();
    [[nodiscard]] const std::string& Path() const { return path_; }
    // Path of name inside; with make_directory the directory is created.
    [[nodiscard]] std::string Sub(const std::string& name, bool make_directory = false) const;

private:
    std::string path_;
};

// Names in a directory, sorted; empty when it cannot be read.
[[nodiscard]] std::vector<std::string> ListDirectory(const std::string& path);

// Sets (or with null unsets) an environment variable while alive; the old value comes back after.
class TScopedEnvironment {
public:
    TScopedEnvironment(const char* name, const char* value);
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;
    ~TScopedEnvironment();

private:
    std::string name_;
    std::string old_value_;
    bool was_set_;
};

// Collects message-box lines ("Caption: text") while alive, instead of stderr.
class TBoxCapture {
public:
    TBoxCapture();
    TBoxCapture(const TBoxCapture&) = delete;
    TBoxCapture& operator=(const TBoxCapture&) = delete;
    ~TBoxCapture();
    [[nodiscard]] const std::vector<std::string>& Lines() const;
};
