// Tests of the host's writer data and report object as the stand-in gives them.
#include "kernel_test_support.h"

#include "host/jx_writer_data.h"
#include "tests/support/recording_report.h"

#include <memory>

namespace {

using WriterDataTest = KernelTest;

// Each object is held by a base-class pointer, so every cast is decided at run time by the
// object's real type. FBX data also counts as AI data, while FBX and glTF data are siblings and
// neither casts to the other.
TEST_F(WriterDataTest, CheckedDowncastsFollowTheClassTree) {
    std::unique_ptr<JxWriterData> plain(new JxWriterData());
    std::unique_ptr<JxWriterData> ai(new JxAIModelFileWriterData());
    std::unique_ptr<JxWriterData> fbx(new JxFbxModelFileWriterData());
    std::unique_ptr<JxWriterData> gltf(new JxGltfModelFileWriterData());
    EXPECT_EQ(dynamic_cast<JxAIModelFileWriterData*>(plain.get()), nullptr);
    EXPECT_NE(dynamic_cast<JxAIModelFileWriterData*>(ai.get()), nullptr);
    // A failed pointer cast gives null instead of throwing: an AI object is not an FBX one just
    // because FBX derives from AI.
    EXPECT_EQ(dynamic_cast<JxFbxModelFileWriterData*>(ai.get()), nullptr);
    EXPECT_NE(dynamic_cast<JxAIModelFileWriterData*>(fbx.get()), nullptr);
    EXPECT_NE(dynamic_cast<JxFbxModelFileWriterData*>(fbx.get()), nullptr);
    EXPECT_EQ(dynamic_cast<JxGltfModelFileWriterData*>(fbx.get()), nullptr);
    EXPECT_NE(dynamic_cast<JxGltfModelFileWriterData*>(gltf.get()), nullptr);
    EXPECT_EQ(dynamic_cast<JxFbxModelFileWriterData*>(gltf.get()), nullptr);
}

TEST_F(WriterDataTest, OperationsAnswerTheHostsValuesAndAreRecorded) {
    JxGltfModelFileWriterData data;
    EXPECT_EQ(data.activeFilter, 0);
    EXPECT_EQ(data.keepCurrentTessellation, 0);
    EXPECT_EQ(data.report, nullptr);
    EXPECT_EQ(data.outputPath.Text(), nullptr);
    EXPECT_EQ(data.io.trace, nullptr);
    EXPECT_FALSE(data.UseAsciiOutput());
    EXPECT_TRUE(data.ExportTextureFiles());
    // The two queries answer from these fields, so flipping both must flip both answers.
    data.useAsciiOutput = true;
    data.exportTextureFiles = false;
    EXPECT_TRUE(data.UseAsciiOutput());
    EXPECT_FALSE(data.ExportTextureFiles());
    data.SetTextureFolderOutput(true);
    // Each query ran once before and once after the fields changed, hence 2; the setter ran once.
    EXPECT_EQ(data.useAsciiOutputCalls, 2);
    EXPECT_EQ(data.exportTextureFilesCalls, 2);
    EXPECT_EQ(data.setTextureFolderOutputCalls, 1);
    EXPECT_TRUE(data.textureFolderOutput);
}

TEST_F(WriterDataTest, TextureFolderWithoutAFolderThrows) {
    JxAIModelFileWriterData data;
    EXPECT_THROW(data.GetTextureFolder(), JxStrongAssertFailed);
    // The call is counted before the assertion throws, so a failed call still shows up.
    EXPECT_EQ(data.getTextureFolderCalls, 1);
}

TEST_F(WriterDataTest, ReportOperationsDoNothingAndDerivedReportsRecord) {
    JxSharedWString kind = JxSharedWString::FromWide(u"AI");
    JxSharedWString none;
    JxConversionReport silent;
    silent.Header(kind, none, kind);
    silent.ItemStart(0, 1, -1);

    RecordingReport recording;
    // Calling through a base reference means the operations reach the recorder only by virtual
    // dispatch.
    JxConversionReport& report = recording;
    report.Header(kind, none, JxSharedWString::FromWide(u"/out/a.obj"));
    report.BeforeOptions();
    report.AfterOptions();
    report.ItemStart(0, 1, -1);
    report.ItemConverted(3, 0, 1, -1);
    report.ItemNotConverted(5, 1);
    report.AfterTraversal();
    report.BeforeStatistics();
    // An entry is the operation's name followed by its integer arguments, in call order. Header's
    // texts are kept in separate fields, checked below.
    EXPECT_EQ(recording.calls,
              (std::vector<std::string>{"Header", "BeforeOptions", "AfterOptions", "ItemStart 0 1 -1",
                                        "ItemConverted 3 0 1 -1", "ItemNotConverted 5 1", "AfterTraversal",
                                        "BeforeStatistics"}));
    EXPECT_EQ(recording.kind, u"AI");
    // The default-constructed string is recorded as an empty text.
    EXPECT_EQ(recording.inputFile, u"");
    EXPECT_EQ(recording.outputPath, u"/out/a.obj");
}

} // namespace
