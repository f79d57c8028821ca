// The tests' stand-in for the host's auto-close registry.
#include "tests/support/test_auto_close_registry.h"

#include <cstdlib>

namespace {

// Plays the host's side of the auto-close protocol with a single registry that every function here
// reaches through TestAutoCloseRegistry. Its address travels to the module as text in an
// environment variable, so the registry must be created or published before the module reads that
// variable. Sections form a stack: tests push one, let streams gather in it, and pop it to close
// what is left.
std::string AddressText(const AutoCloseRegistry* registry) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(registry));
    return text;
}

} // namespace

AutoCloseRegistry& TestAutoCloseRegistry() {
    // Never destroyed: the module may still hold its address while the process ends.
    static AutoCloseRegistry* registry = nullptr;
    if (registry == nullptr) {
        registry = new AutoCloseRegistry;
        setenv(kAutoCloseSectionVariable, AddressText(registry).c_str(), 1);
    }
    return *registry;
}

std::string TestAutoCloseRegistryAddress() {
    return AddressText(&TestAutoCloseRegistry());
}

void PublishTestAutoCloseRegistry() {
    setenv(kAutoCloseSectionVariable, TestAutoCloseRegistryAddress().c_str(), 1);
}

void PushAutoCloseSection() {
    TestAutoCloseRegistry().sections.emplace_back();
}

std::size_t PopAutoCloseSection() {
    auto& sections = TestAutoCloseRegistry().sections;
    if (sections.empty())
        return 0;
    std::size_t closed = 0;
    for (FILE* stream : sections.back()) {
        // A stream closed elsewhere must have left its section by now, since closing it twice is
        // undefined.
        std::fclose(stream);
        ++closed;
    }
    sections.pop_back();
    return closed;
}

bool IsInAutoCloseSection(FILE* stream) {
    for (const auto& section : TestAutoCloseRegistry().sections) {
        if (section.count(stream) != 0)
            return true;
    }
    return false;
}

std::size_t CountAutoCloseUsers() {
    AutoCloseRegistry* registry = &TestAutoCloseRegistry();
    std::size_t count = 0;
    for (void* user : registry->users) {
        // An entry is the address of a pointer variable, not of the registry, so it is
        // dereferenced once and must still be readable.
        if (user != nullptr && *static_cast<AutoCloseRegistry**>(user) == registry)
            ++count;
    }
    return count;
}
