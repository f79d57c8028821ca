// Load and unload broadcast of the module use counter message.
#include "base/dll_main.h"

#include "platform/jx_platform.h"

std::uint32_t gModuleUseMessage = 0;

int DllMain(void*, std::uint32_t reason, void*) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        // A failed registration gives 0; the post goes out all the same and the load succeeds.
        gModuleUseMessage = RegisterWindowMessageW(u"MsgModUsgCntChange");
        PostMessageW(HWND_BROADCAST, gModuleUseMessage, 0, 0);
        break;
    case DLL_PROCESS_DETACH:
        PostMessageW(HWND_BROADCAST, gModuleUseMessage, 0, 0);
        break;
    default:
        break;
    }
    return 1;
}
