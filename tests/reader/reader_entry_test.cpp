// The readers' entry points: binding and the message module, the shared callback setter, the load-file
// list and the read entries' exception path.
#include "reader/reader_entry.h"

#include "base/message_text.h"
#include "host/jx_global_data.h"
#include "tests/reader/reader_kernel_fixture.h"
#include "tests/reader/recording_host.h"
#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls the readers' entry points as a host would and checks the return codes, the records and the
// model they leave. Binding fills a function record and may load the message module, the setter
// installs the callbacks, LoadFile adds a pending entry to a load record, and a read selects one
// entry and fills the model. Message module, callback record and kernel data are global, so the
// fixture clears or restores them around each test. Several reads name a file that does not exist,
// which is enough to follow the control flow without a real import.
std::u16string Text(const JxSharedWString& text) {
    return text.Text() != nullptr ? std::u16string(text.Text()) : u"<none>";
}

// SetUp clears the recorded lists but installs no recording callbacks, so a test that expects
// reports has to install them itself.
class ReaderEntries : public ReaderKernelTest {
protected:
    void SetUp() override {
        ReaderKernelTest::SetUp();
        TRecordingHost::Clear();
    }
    void TearDown() override {
        // The module is global and would answer message lookups in later tests. It is unloaded
        // only if the test has loaded one.
        if (gMessageModule != nullptr)
            UnloadMessageModule();
        ReaderKernelTest::TearDown();
    }
};

TEST_F(ReaderEntries, BindingWritesTheEntriesAndLoadsTheNamedMessageModuleOnce) {
    for (auto bind : {AssimpObjstepLoadFunctions, AssimpDaestepLoadFunctions, Assimp3dsstepLoadFunctions,
                      AssimpFbxstepLoadFunctions})
        EXPECT_EQ(bind(nullptr), kBindingNoRecord);

    JxInfoLoadFunctions record;
    record.messageModulePath = JxSharedWString::FromWide(kFakeMessageModule16);
    ASSERT_EQ(AssimpObjstepLoadFunctions(&record), 0);
    EXPECT_EQ(record.probe, &AssimpObjstepFastCheckFormat);
    EXPECT_EQ(record.setIoAndProgress, &AssimpObjstepSetIoAndProgress);
    EXPECT_EQ(record.readEntry, &AssimpObjstepReadAllProducts);
    // The flag marks the record as served, and a later binding of the same record then leaves the
    // module alone.
    EXPECT_EQ(record.messageModuleFlag, 1);
    ASSERT_NE(gMessageModule, nullptr);
    // The key in brackets is the test module's answer; "default" would mean that no module had
    // been asked.
    EXPECT_EQ(std::u16string(GetMessageText(u"GENERAL:1", u"default")), u"[GENERAL:1]");

    // A marked record: the pointers are written again, the module is not loaded again (which would lose
    // the answer the loaded one holds).
    FakeMessageAnswer(u"GENERAL:1", u"kept");
    // Cleared so that the pointers checked below can only come from the second binding.
    record.probe = nullptr;
    record.setIoAndProgress = nullptr;
    record.readEntry = nullptr;
    // Binding the same record for another format swaps the probe and the read entry. The setter
    // stays the same, as the formats share one.
    ASSERT_EQ(AssimpFbxstepLoadFunctions(&record), 0);
    EXPECT_EQ(record.probe, &AssimpFbxstepFastCheckFormat);
    EXPECT_EQ(record.setIoAndProgress, &AssimpObjstepSetIoAndProgress);
    EXPECT_EQ(record.readEntry, &AssimpFbxstepReadAllProducts);
    EXPECT_EQ(std::u16string(GetMessageText(u"GENERAL:1", u"default")), u"kept");

    // No path, or an empty one, leaves the record unmarked for a later binding that names one.
    for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u""}) {
        JxInfoLoadFunctions unnamed;
        unnamed.messageModulePath = JxSharedWString::FromWide(path);
        // A missing module path is no error: binding returns 0 and still fills in the pointers.
        ASSERT_EQ(Assimp3dsstepLoadFunctions(&unnamed), 0);
        EXPECT_EQ(unnamed.messageModuleFlag, 0);
        EXPECT_EQ(unnamed.probe, &Assimp3dsstepFastCheckFormat);
        EXPECT_EQ(unnamed.readEntry, &Assimp3dsstepReadAllProducts);
    }
    EXPECT_EQ(std::u16string(GetMessageText(u"GENERAL:1", u"default")), u"kept");
}

TEST_F(ReaderEntries, OneSetterServesEveryReaderAndTheKernelKeepsTheHostsRecord) {
    // Read back through volatile, or the compiler takes two names for two functions.
    int (*volatile dae_setter)(const S_io_and_progress&) = &AssimpDaestepSetIoAndProgress;
    int (*volatile fbx_load_file)(JxInfoLoadFile&) = &AssimpFbxstepLoadFile;
    EXPECT_EQ(dae_setter, &AssimpObjstepSetIoAndProgress);
    EXPECT_EQ(fbx_load_file, &AssimpObjstepLoadFile);

    // The kernel keeps the address of this record, not a copy, so the record has to live for as
    // long as the kernel may call through it.
    const S_io_and_progress host = TRecordingHost::Record();
    ASSERT_EQ(AssimpDaestepSetIoAndProgress(host), 0);
    EXPECT_EQ(gJxGlobalData->IoSource(), &host);

    JxInfoLoadFile record;
    record.path = JxSharedWString::FromWide(u"/nonexistent/jx-entry/missing.obj");
    JxCountedPtr<JxModelFile> model(new JxModelFile());
    // The test does not assign gIoAndProgress, so the recorded error shows that the setter reached
    // the reader's own callbacks as well. The entry returns 0 although the file cannot be opened;
    // the failure shows in the error callback and the empty model.
    EXPECT_EQ(AssimpObjstepReadAllProducts(record, *model), 0);
    ASSERT_EQ(TRecordingHost::Errors().size(), 1u);
    EXPECT_EQ(TRecordingHost::Errors()[0].text,
              u"Unable to open file \"/nonexistent/jx-entry/missing.obj\".");
    EXPECT_EQ(model->GetProducts().Count(), 0u);
}

TEST_F(ReaderEntries, ReadLeavesOneSelectedEntryNamedAfterTheFile) {
    gIoAndProgress = TRecordingHost::Record();
    JxInfoLoadFile record;
    // Only the last extension is cut, so "wheel.left.obj" gives "wheel.left". The file does not
    // exist, which shows that the entry is selected even if the import fails.
    record.path = JxSharedWString::FromWide(u"/nonexistent/jx-entry/wheel.left.obj");
    // Not 0, so the 0 found after the read must have been written by it.
    record.status = 5;
    for (const char16_t* name : {u"one", u"two", u"three"}) {
        JxInfoLoadFileEntry entry;
        entry.name = JxSharedWString::FromWide(name);
        record.entries.Add(entry);
    }
    JxCountedPtr<JxModelFile> model(new JxModelFile());
    EXPECT_EQ(Assimp3dsstepReadAllProducts(record, *model), 0);
    ASSERT_EQ(record.entries.Count(), 1u);
    EXPECT_EQ(Text(record.entries[0].name), u"wheel.left");
    EXPECT_EQ(record.entries[0].status, 0);
    EXPECT_EQ(record.status, 0);
}

TEST_F(ReaderEntries, LoadFileNamesThePendingEntryAfterThePathsFileName) {
    struct Case {
        const char16_t* path;
        std::u16string name;
    };
    for (const Case& c : {Case{u"C:\\models\\robot.arm.fbx", u"robot.arm"}, Case{u"/m/noext", u"noext"},
                          Case{u"/m/", u""}, Case{nullptr, u""}}) {
        JxInfoLoadFile record;
        record.path = JxSharedWString::FromWide(c.path);
        EXPECT_EQ(AssimpDaestepLoadFile(record), 0);
        ASSERT_EQ(record.entries.Count(), 1u);
        EXPECT_EQ(Text(record.entries[0].name), c.name);
        EXPECT_EQ(record.entries[0].status, -1001) << "pending until a read selects it";
    }
    // Selecting needs at least one entry in the list; without one it ends in an assertion failure.
    JxInfoLoadFile empty;
    EXPECT_THROW(SelectFirstLoadFileEntry(empty), JxStrongAssertFailed);
}

TEST_F(ReaderEntries, ExceptionInTheReadClearsTheModelAndPassesOn) {
    gIoAndProgress = TRecordingHost::Record();
    TScratchDirectory scratch;
    const std::string path = scratch.Sub("tri.obj");
    WriteBytes(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    JxInfoLoadFile record;
    // Each byte becomes one UTF-16 unit, which matches a UTF-8 conversion as long as the path is
    // ASCII.
    record.path = JxSharedWString::FromWide(std::u16string(path.begin(), path.end()).c_str());

    bool thrown = false;
    // Moves the failing allocation along until one ends in an assertion failure; the first such
    // run is enough.
    for (int skip = 0; skip < 50 && !thrown; ++skip) {
        JxCountedPtr<JxModelFile> model(new JxModelFile());
        // Set beforehand to show the contrast with a file that cannot be opened: an exception
        // resets the format code and the name, while a failed import leaves both.
        model->formatCode = 7;
        model->SetFileName(JxSharedWString::FromWide(u"earlier"));
        JxKernelFailNext(JxKernelFault::ObjectAllocation, 1, skip);
        try {
            (void)AssimpObjstepReadAllProducts(record, *model);
        } catch (const JxStrongAssertFailed&) {
            thrown = true;
            EXPECT_EQ(model->formatCode, 0);
            EXPECT_EQ(model->GetFileName(), nullptr);
            EXPECT_EQ(model->GetProducts().Count(), 0u);
        }
        // Removes a fault that has not fired, so it cannot strike in the next round.
        JxKernelReset();
    }
    EXPECT_TRUE(thrown);
}

} // namespace
