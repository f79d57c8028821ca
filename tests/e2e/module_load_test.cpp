/*
 * Loads and unloads the module with dlopen and dlclose, and checks by the recorded broadcasts that
 * each such round announces itself twice.
 */
#include "platform/jx_platform.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(ModuleLoad, TwoLoadsAndUnloadsBroadcastFourTimesAndReallyUnload) {
    // Taking the broadcasts also empties the record, so what earlier tests left is not counted,
    // and each round below starts from zero.
    JxTakeBroadcasts();
    for (int round = 0; round < 2; ++round) {
        void* module = dlopen(JX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        ASSERT_EQ(dlclose(module), 0);
        // The destructor ran and the module is gone: a no-load open finds nothing.
        EXPECT_EQ(dlopen(JX_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
        EXPECT_EQ(JxTakeBroadcasts().size(), 2u) << "round " << round;
    }
}

TEST(ModuleLoad, BroadcastCarriesTheRegisteredIdWithZeroParameters) {
    JxTakeBroadcasts();
    void* module = dlopen(JX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    dlclose(module);
    JxBroadcast expected{RegisterWindowMessageW(u"MsgModUsgCntChange"), 0, 0};
    EXPECT_EQ(JxTakeBroadcasts(), (std::vector<JxBroadcast>{expected, expected}));
}
