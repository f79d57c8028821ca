// A stand-in for the host's message module: answers set by the test, else "[key]" with 1.
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>

namespace {

struct TAnswer {
    std::u16string text;
    int result;
    bool throws;
};

std::map<std::u16string, TAnswer>& Answers() {
    static std::map<std::u16string, TAnswer> answers;
    return answers;
}

int gLastCapacity = 0;

// Copies at most capacity units; the zero only when there is room, so a test can send an unterminated answer.
void CopyAnswer(const std::u16string& text, char16_t* buffer, int capacity) {
    std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    std::size_t n = text.size() < room ? text.size() : room;
    text.copy(buffer, n);
    if (n < room)
        buffer[n] = 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int DolmOrGetTxt(const char16_t* key, const char16_t*,
                                                                   char16_t* buffer, int capacity) {
    gLastCapacity = capacity;
    auto found = Answers().find(key);
    if (found == Answers().end()) {
        // Appended: GCC 12 takes u"[" + key for an overlapping copy (-Wrestrict).
        CopyAnswer(std::u16string(u"[").append(key).append(u"]"), buffer, capacity);
        return 1;
    }
    if (found->second.throws)
        throw std::runtime_error("fake message module");
    if (found->second.result > 0)
        CopyAnswer(found->second.text, buffer, capacity);
    return found->second.result;
}

extern "C" __attribute__((visibility("default"))) void
FakeMessageSetAnswer(const char16_t* key, const char16_t* text, std::size_t units, int result, bool throws) {
    Answers()[key] = {std::u16string(text, units), result, throws};
}

extern "C" __attribute__((visibility("default"))) void FakeMessageReset() {
    Answers().clear();
    gLastCapacity = 0;
}

extern "C" __attribute__((visibility("default"))) int FakeMessageLastCapacity() {
    return gLastCapacity;
}
