// The module's load and unload notification, as the platform's loader delivers it.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t DLL_PROCESS_DETACH = 0;
inline constexpr std::uint32_t DLL_PROCESS_ATTACH = 1;
inline constexpr std::uint32_t DLL_THREAD_ATTACH = 2;
inline constexpr std::uint32_t DLL_THREAD_DETACH = 3;

// The id of "MsgModUsgCntChange", registered at process attach and posted again at detach.
extern std::uint32_t gModuleUseMessage;

// Announces process attach and detach to all top-level windows; always answers TRUE (1).
int DllMain(void* module, std::uint32_t reason, void* reserved);
