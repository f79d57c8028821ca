#include "host/jx_auto_close.h"
#include "host/jx_reader_records.h"
#include "platform/jx_platform.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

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

// The module enters its pointer among the registry's users when a probe first registers a stream, and
// erases it when it is unloaded: the host must hold no address into an unmapped module.
TEST(ModuleLoad, UnloadRemovesTheModulesRegistryUser) {
    char folder[] = "/tmp/jx-module-load-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // No known extension: the probe opens the file to look at it.
    const std::string path = std::string(folder) + "/model.txt";
    std::ofstream(path) << "v 0 0 0\n";

    auto registry = std::make_unique<AutoCloseRegistry>();
    registry->sections.emplace_back();
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(registry.get()));
    ASSERT_EQ(setenv(kAutoCloseSectionVariable, address, 1), 0);

    void* module = dlopen(JX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto probe = reinterpret_cast<int (*)(JxInfoFastCheck&)>(
        dlsym(module, "_Z28AssimpObjstepFastCheckFormatR15JxInfoFastCheck"));
    ASSERT_NE(probe, nullptr);
    JxInfoFastCheck check;
    check.path = JxSharedWString::FromWide(std::u16string(path.begin(), path.end()).c_str());
    probe(check);
    EXPECT_EQ(check.status, 0);
    ASSERT_EQ(registry->users.size(), 1u);
    EXPECT_NE(registry->users[0], nullptr);
    EXPECT_TRUE(registry->sections.back().empty()) << "the probe closed its stream";

    ASSERT_EQ(dlclose(module), 0);
    EXPECT_TRUE(registry->users.empty());
    // The host's side of the contract: the variable goes before the registry does.
    unsetenv(kAutoCloseSectionVariable);
    registry.reset();
    std::remove(path.c_str());
    rmdir(folder);
}
