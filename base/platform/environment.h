// The process environment as the module reads it: a value that is empty or not valid UTF-8 counts as unset.
#pragma once

// The variable's value, or null when it is unset, empty or not strict UTF-8. The pointer is the
// environment's own and dies at the next change of that variable.
[[nodiscard]] const char* GetEnvironmentValue(const char* name);
