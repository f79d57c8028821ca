// Texts of the status codes of the module's support code.
#include "base/error.h"

#include <cstddef>
#include <iterator>

namespace {

constexpr const char* kUnmanaged = "Unmanaged error code";

// Indexed by the code's low 24 bits; 4 and 14 differ in case, as they always have.
constexpr const char* kErrorTexts[] = {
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
    kUnmanaged,
    kUnmanaged,
    kUnmanaged,
    "Unzip Error No File Found",
    "Unzip Error Not Zipped",
    "Unzip Error Open File",
    "Unzip Error Get Info",
    "Unzip Error Go to Next File",
    "Unzip Error Invalid Filename",
    "Invalid LAOLA header",
    "Laola directory doesn't exists",
};

} // namespace

const char* TError::GetText() const {
    std::size_t index = static_cast<uint32_t>(code) & 0xFFFFFFu;
    return index < std::size(kErrorTexts) ? kErrorTexts[index] : kUnmanaged;
}
