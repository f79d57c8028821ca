// The scene build as the host sees it: callbacks, progress, option echo and statistics in order, the
// visitors of both traversals, and the progress phase ended when a traversal throws.
#include "writer/scene_build.h"

#include "base/format.h"
#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/png_encode.h"
#include "base/utf_codec.h"
#include "host/jx_global_data.h"
#include "kernel/jx_kernel_testing.h"
#include "tests/support/kernel_model_builder.h"
#include "tests/support/test_writer_data.h"
#include "writer/visitor_occurrence.h"
#include "writer/write_report.h"
#include "writer/writer_status.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every callback and report call of a build, in order, as text.
std::vector<std::string> gLog;

// The caller starts and ends args, since this function merely passes the list on to FormatV. The
// result goes through a buffer of 1024 UTF-16 units and then to UTF-8, so expected lines in the
// tests are plain narrow strings.
std::string Formatted(const char16_t* format, va_list args) {
    char16_t text[1024];
    (void)FormatV(text, 1024, format, args);
    return Utf16ToUtf8Lossy(text);
}

// A null pointer shows up in the log as "(null)" instead of reaching the converter, so a missing
// text can be told apart from an empty one, which leaves nothing after the prefix.
std::string Text(const char16_t* text) {
    return text != nullptr ? Utf16ToUtf8Lossy(text) : "(null)";
}

// The message is logged exactly as formatted, with its padding and trailing newline, so the
// expected lines must contain both. The other formatting callbacks below work the same way.
int LogTrace(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    gLog.push_back("trace " + Formatted(format, args));
    va_end(args);
    return 0;
}
// The unnamed first parameter, the source, is dropped; the format is the second one, and va_start
// has to name that.
int LogError(const char16_t*, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    gLog.push_back("error " + Formatted(format, args));
    va_end(args);
    return 0;
}
int LogWarning(const char16_t*, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    gLog.push_back("warning " + Formatted(format, args));
    va_end(args);
    return 0;
}
// This logs the format itself and never reads the variadic arguments. One function fills four
// slots, so an "other" line shows that one of them was called but not which.
int LogOther(const char16_t* format, ...) {
    gLog.push_back("other " + Text(format));
    return 0;
}
// The argument is dropped, so a test can see that the call happened and where, not how deep it
// indents.
void LogIndent(int) {
    gLog.push_back("indent");
}
void LogBegin(int mode) {
    gLog.push_back("begin " + std::to_string(mode));
}
void LogTotal(std::uint32_t total) {
    gLog.push_back("total " + std::to_string(total));
}
void LogPosition(std::uint32_t position) {
    // Positions are logged as the host receives them. They are running sums of item weights, not
    // steps: weights 3 and 4 give "position 3" and then "position 7".
    gLog.push_back("position " + std::to_string(position));
}
void LogEnd() {
    gLog.push_back("end");
}
void LogText(const char16_t* text) {
    gLog.push_back("text " + Text(text));
}

// The initialisers are positional, so their order must follow the members of S_io_and_progress;
// swapping two with the same signature would compile and log under the wrong name. The last slot
// stays null in every test that uses the fixture.
S_io_and_progress LoggingIo() {
    return {LogTrace,  LogError, LogWarning, LogOther,    LogOther, LogOther, LogOther,
            LogIndent, LogBegin, LogTotal,   LogPosition, LogEnd,   LogText,  nullptr};
}

// Report calls go to the same gLog as the callbacks above. That shared list is what lets a test
// check how the two interleave, for instance that a position is sent before the ItemStart of its
// item.
class TLoggingReport : public JxConversionReport {
public:
    void AfterTraversal() override { gLog.push_back("AfterTraversal"); }
    void ItemStart(int input, int count, int value) override {
        gLog.push_back("ItemStart " + std::to_string(input) + " " + std::to_string(count) + " " +
                       std::to_string(value));
    }
    void ItemConverted(int output, int input, int count, int value) override {
        gLog.push_back("ItemConverted " + std::to_string(output) + " " + std::to_string(input) + " " +
                       std::to_string(count) + " " + std::to_string(value));
    }
    void ItemNotConverted(int input, int count) override {
        gLog.push_back("ItemNotConverted " + std::to_string(input) + " " + std::to_string(count));
    }
    void Header(const JxSharedWString& kind, const JxSharedWString& input,
                const JxSharedWString& output) override {
        gLog.push_back("Header " + Text(kind.Text()) + " " + Text(input.Text()) + " " + Text(output.Text()));
    }
    void BeforeOptions() override { gLog.push_back("BeforeOptions"); }
    void BeforeStatistics() override { gLog.push_back("BeforeStatistics"); }
    void AfterOptions() override { gLog.push_back("AfterOptions"); }
};

// Three points, x, y and z in turn: (0, 0, 0), (1, 0, 0) and (0, 1, 0). They make the single
// triangle that AddItem gives each item.
const std::vector<float> kTrianglePoints = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// Each test fills model_ and data_, calls Build into scene_ and then reads gLog. The log and the
// kernel state are global, so SetUp and TearDown have to bring them back to a known start around
// every test.
class SceneBuild : public ::testing::Test {
protected:
    void SetUp() override {
        JxKernelReset();
        // The baseline is taken after the reset and while model_ already exists. TearDown compares
        // at a matching moment, after clearing the model and resetting the kernel but before
        // model_ is destroyed, so the model object itself does not disturb the count.
        live_objects_ = JxKernelLiveObjects();
        gLog.clear();
        // The callbacks are set in the writer data, not globally; the build installs them itself.
        // Tests that need an empty slot change data_->io after this point.
        data_->io = LoggingIo();
        model_->SetFileName(JxSharedWString::FromWide(u"/in/model.step"));
    }
    void TearDown() override {
        // A build leaves the logging callbacks in the global gIoAndProgress. Putting the defaults
        // back keeps later tests in the same process from writing to gLog.
        CopyIoAndProgress(DefaultIoAndProgress());
        model_->Clear();
        JxKernelReset();
        EXPECT_EQ(JxKernelLiveObjects(), live_objects_);
    }

    // A plain top-level occurrence (merged into the root) with an item of weight 3, and a translated one
    // with an item of weight 4.
    void AddTwoItems() {
        // The empty placement is what merges this occurrence into the root: it adds no node and
        // sends no progress text, whereas "moved" below does both. The weights 3 and 4 differ so
        // that the total 7 and the positions 3 and 7 show which item was counted when.
        AddItem(u"base", {}, 3);
        AddItem(u"moved", MakeTranslation(5, 0, 0), 4);
    }
    void AddItem(const char16_t* occurrence_name, const JxCountedPtr<JxTransformation>& placement,
                 int weight) {
        const JxCountedPtr<JxProductOccurrence> occurrence = model_.AddProduct(occurrence_name, placement);
        const JxCountedPtr<JxPolyBrepModel> item =
            AddPolyBrep(OwnPart(occurrence), u"item", MakeSimpleTriangles(kTrianglePoints, {0, 1, 2}));
        // The weight feeds both traversals: the first sums it into the total, the second adds it
        // to the position as the item is reached.
        item->progressWeight = weight;
    }

    // Returns the status of BuildScene, 0 on success. scene_ belongs to the fixture, so a test
    // that builds twice passes the same scene both times.
    int Build(int format_code = FormatObj, bool texture_folder_output = true) {
        return BuildScene(*model_, *data_, &scene_, texture_folder_output, format_code);
    }

    // The log's lines that start with prefix.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : gLog) {
            // Searching backwards from position 0 can match at index 0 alone, so this is a "starts
            // with" test that does not scan the rest of the line.
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    TestModel model_;
    TestWriterData<> data_{u"/out/model.obj"};
    TLoggingReport report_;
    aiScene scene_;
    std::int64_t live_objects_ = 0;
};

// The whole conversation with the host, compared line by line. The progress phase opens with the
// total of the first traversal (3 + 4 = 7), then come the header and options, the items, the
// statistics and the closing text. The two nodes counted are the root and "moved", as "base" is
// merged into the root.
TEST_F(SceneBuild, GoldenSequenceWithReport) {
    AddTwoItems();
    // Without a report the header, option, item and statistics lines would all be absent, as the
    // next test shows.
    data_->report = &report_;
    ASSERT_EQ(Build(), 0);
    const std::vector<std::string> expected = {
        "begin 2",
        "total 7",
        "Header AI /in/model.step /out/model.obj",
        "BeforeOptions",
        "trace Keep Current Tessellation    : No \n",
        "trace Use ASCII output             : No \n",
        "trace Texture folder output        :  \n",
        "trace Chord Height Ratio           : 1000.000000 \n",
        "trace Tolerance Angle (Deg)        : 30.000000 \n",
        "trace Minimal Triangle Angle (Deg) : 0.000000 \n",
        "trace Chord Height                 : 0.000000 \n",
        "trace MaximalTriangle Edge Length  : 0.000000 \n",
        "trace Use Height Instead Of Ratio  : No \n",
        "trace Accurate Tessellation        : No \n",
        "AfterOptions",
        "position 3",
        "ItemStart 4 1 -1",
        "ItemConverted 4 4 1 -1",
        "text moved",
        "position 7",
        "ItemStart 4 1 -1",
        "ItemConverted 4 4 1 -1",
        "AfterTraversal",
        "BeforeStatistics",
        "trace Number of meshes     : 2\n",
        "trace Number of nodes      : 2\n",
        "trace Number of Materials  : 1\n",
        "text ",
        "end",
    };
    EXPECT_EQ(gLog, expected);
    // The kernel's shared data must point at the global copy of the callbacks, not at the struct
    // inside the writer data.
    EXPECT_EQ(gJxGlobalData->IoSource(), &gIoAndProgress);
    EXPECT_EQ(data_->setTextureFolderOutputCalls, 1);
    EXPECT_TRUE(data_->textureFolderOutput);
}

// Progress does not depend on a report: begin, total, positions, texts and end still arrive in the
// same order. The traced lines vanish, and so does the call that echoes the texture folder setting
// to the writer data.
TEST_F(SceneBuild, WithoutReportOnlyProgress) {
    AddTwoItems();
    ASSERT_EQ(Build(), 0);
    const std::vector<std::string> expected = {"begin 2",    "total 7", "position 3", "text moved",
                                               "position 7", "text ",   "end"};
    EXPECT_EQ(gLog, expected);
    EXPECT_EQ(data_->setTextureFolderOutputCalls, 0);
    EXPECT_EQ(scene_.mNumMeshes, 2u);
}

// Two option lines depend on the input: the texture folder line appears when the folder output is
// on, and the controlled precision line when flag 0x40 is set. The value 0x280 is 0x200 plus 0x80
// and turns the height and the accurate line to "Yes" together.
TEST_F(SceneBuild, OptionLinesFollowTheWriterData) {
    struct TCase {
        const char* name;
        std::uint32_t flags;
        bool texture_folder_output;
        std::vector<std::string> expected; // the lines from "Use ASCII output" to the last option line
    };
    const TCase cases[] = {
        {"controlled precision alone",
         0x40,
         true,
         {"trace Use ASCII output             : Yes \n", "trace Texture folder output        : tex \n",
          "trace Chord Height Ratio           : 0.500000 \n",
          "trace Tolerance Angle (Deg)        : 15.000000 \n",
          "trace Minimal Triangle Angle (Deg) : 2.000000 \n",
          "trace Chord Height                 : 0.125000 \n",
          "trace MaximalTriangle Edge Length  : 9.000000 \n", "trace Use Height Instead Of Ratio  : No \n",
          "trace Accurate Tessellation        : No \n", "trace Controlled Presision         : Yes \n"}},
        {"height and accurate, no texture folder",
         0x280,
         false,
         {"trace Use ASCII output             : Yes \n", "trace Chord Height Ratio           : 0.500000 \n",
          "trace Tolerance Angle (Deg)        : 15.000000 \n",
          "trace Minimal Triangle Angle (Deg) : 2.000000 \n",
          "trace Chord Height                 : 0.125000 \n",
          "trace MaximalTriangle Edge Length  : 9.000000 \n", "trace Use Height Instead Of Ratio  : Yes \n",
          "trace Accurate Tessellation        : Yes \n"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rounds run in one fixture without a SetUp between them, so the log and the call
        // counter below are reset by hand.
        gLog.clear();
        data_.folder.Assign("tex");
        data_->report = &report_;
        data_->useAsciiOutput = true;
        data_->keepCurrentTessellation = 1;
        data_->setTextureFolderOutputCalls = 0;
        JxTessParametersBase& parameters = data_->tessellationParameters;
        // Every parameter gets a different value, so a line that printed the wrong field would
        // fail. All of them are exact in binary, which makes the six printed decimals exact too.
        parameters.chordHeightRatio = 0.5;
        parameters.toleranceAngle = 15;
        parameters.minimalTriangleAngle = 2;
        parameters.chordHeight = 0.125;
        parameters.maximalEdgeLength = 9;
        parameters.flags = c.flags;
        ASSERT_EQ(Build(FormatFbx, c.texture_folder_output), 0);

        std::vector<std::string> lines = Lines("trace ");
        // This guards the iterator range below, which would run past the end if fewer lines had
        // been logged. More lines are allowed, and those after the expected ones are not compared.
        ASSERT_GE(lines.size(), 1 + c.expected.size());
        EXPECT_EQ(lines[0], "trace Keep Current Tessellation    : Yes \n");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + c.expected.size()),
                  c.expected);
        // The setting is passed on exactly once in each round, also when it is false and no folder
        // line is printed.
        EXPECT_EQ(data_->setTextureFolderOutputCalls, 1);
        EXPECT_EQ(data_->textureFolderOutput, c.texture_folder_output);
    }
}

// The statistics name only what the scene has; an empty model has nothing to count.
TEST_F(SceneBuild, StatisticsOfAnEmptyModel) {
    data_->report = &report_;
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(scene_.mRootNode, nullptr);
    // The longer prefix picks out the statistics; the option lines also start with "trace " and
    // are still printed for an empty model.
    EXPECT_TRUE(Lines("trace Number").empty());
    EXPECT_EQ(CountNodes(nullptr), 0u);
}

// Visitor order matters because later visitors use what earlier ones have gathered: the active
// filter reads the cascaded attributes of its own container. The sizing traversal needs those
// attributes just for the filter, so without one it holds a single visitor.
TEST(SceneVisitors, OrderOfBothTraversals) {
    auto names = [](const PYRKVisitorContainer& container) {
        std::vector<std::string> result;
        for (const PYRKVisitor* visitor : container.GetVisitors())
            result.push_back(visitor->GetName());
        return result;
    };
    using TNames = std::vector<std::string>;
    for (const bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "active filter" : "no filter");
        PYRKVisitorContainer first(0);
        const TAssimpComputeProgressSize& size = AddProgressVisitors(first, filter);
        // Adding the visitors counts nothing yet; the total grows when a model is traversed.
        EXPECT_EQ(size.Total(), 0u);
        const TNames first_names = filter ? TNames{"CascadedAttribute", "ActiveFilter", "AIExportProgessSize"}
                                          : TNames{"AIExportProgessSize"};
        EXPECT_EQ(names(first), first_names);

        TestWriterData<> data(u"/out/model.obj");
        data->activeFilter = filter ? 1 : 0;
        aiScene scene;
        PYRKVisitorContainer second(0);
        (void)AddSceneVisitors(second, &scene, *data, false, FormatObj, 1.0);
        const TNames second_names =
            filter ? TNames{"Transformation", "CascadedAttribute", "ActiveFilter", "AIExport"}
                   : TNames{"Transformation", "CascadedAttribute", "AIExport"};
        EXPECT_EQ(names(second), second_names);
        if (filter) {
            for (PYRKVisitorContainer* container : {&first, &second}) {
                const auto* active =
                    dynamic_cast<const PYRKVisitorActiveFilter*>(container->FindVisitor("ActiveFilter"));
                ASSERT_NE(active, nullptr);
                // The filter must be tied to the attribute visitor of the same container. A
                // pointer into the other container would give it the state of a different
                // traversal.
                EXPECT_EQ(active->colors, container->FindVisitor("CascadedAttribute"));
            }
        }
    }
}

// The unit is compared exactly, with no tolerance. NaN is unequal to every number, 1.0 included,
// so it counts as scaled; a test such as |unit - 1| > tolerance would be false for NaN and give
// the opposite answer.
TEST(SceneVisitors, TransformationScaledUnlessTheUnitIsExactlyOne) {
    struct TCase {
        double unit_factor;
        bool scaled;
    };
    for (const TCase c : {TCase{1.0, false}, TCase{2.0, true}, TCase{std::nan(""), true}}) {
        SCOPED_TRACE(c.unit_factor);
        TestWriterData<> data(u"/out/model.obj");
        aiScene scene;
        PYRKVisitorContainer container(0);
        (void)AddSceneVisitors(container, &scene, *data, false, FormatObj, c.unit_factor);
        const auto* transformation =
            dynamic_cast<const PYRKVisitorTransfo*>(container.FindVisitor("Transformation"));
        ASSERT_NE(transformation, nullptr);
        EXPECT_EQ(transformation->isScaled, c.scaled);
    }
}

// The active filter lets hidden items through to neither traversal.
TEST_F(SceneBuild, ActiveFilterSizesOnlyShownItems) {
    AddTwoItems();
    // Index 1 is "moved", with weight 4, the second occurrence added. Hiding it leaves "base"
    // alone, hence the total of 3 instead of 7 and a single mesh.
    const JxCountedPtr<JxProductOccurrence> hidden = model_->GetProducts()[1];
    // Flags of 0 lack the shown bit, which is what hides the occurrence and the item below it.
    SetGraphics(*hidden, -1, 0);
    data_->activeFilter = 1;
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(Lines("total"), std::vector<std::string>{"total 3"});
    EXPECT_EQ(scene_.mNumMeshes, 1u);
}

// A host that leaves slots empty gets the defaults instead of a call through null.
TEST_F(SceneBuild, NullSlotsGetDefaults) {
    AddTwoItems();
    data_->io.progress_text = nullptr;
    data_->io.trace = nullptr;
    // The report is needed here: it makes the build trace option lines, so the empty trace slot is
    // really used.
    data_->report = &report_;
    ASSERT_EQ(Build(), 0);
    EXPECT_NE(gIoAndProgress.progress_text, nullptr);
    // The default text callback does not write to gLog, so "text moved" is absent, while the slots
    // that were left filled still log up to "end".
    EXPECT_TRUE(Lines("text").empty());
    EXPECT_EQ(gLog.back(), "end");
}

// A tessellation whose texture coordinate index lies past its list: the build throws, and the host's
// progress display is closed first.
TEST_F(SceneBuild, ProgressEndedWhenTheTraversalThrows) {
    const JxCountedPtr<JxProductOccurrence> occurrence = model_.AddProduct(u"part");
    TriangleSpec spec;
    spec.coordinates = kTrianglePoints;
    spec.normals = {0, 0, 1};
    // A single (u, v) pair. In the index list below the points are named by the offset of their x,
    // so 0, 3 and 6 are the three points, and the 90 of the last corner is far beyond this list.
    spec.textureCoordinates = {0, 0};
    // Kind 2 with one texture channel: per corner the normal, the texture coordinate, then the point.
    spec.indices = {0, 0, 0, 0, 2, 3, 0, 90, 6};
    const std::uint8_t pixel[4] = {255, 0, 0, 255};
    std::uint8_t* png = nullptr;
    std::int32_t png_size = 0;
    ASSERT_EQ(EncodeRgbaPng(pixel, 1, 1, &png, &png_size), kPngEncoded);
    const int picture = AddPicture(2, std::vector<std::uint8_t>(png, png + png_size));
    // The encoder hands over a buffer that the caller releases with free; the picture was given a
    // copy in a vector, so the buffer can go at once.
    std::free(png);
    const int application =
        AddTextureApplication(AddMaterial({.diffuse = AddColor(1, 1, 1)}), AddTextureDefinition(picture));
    FaceSpec face;
    face.kind = kJxFaceKindTexturedTriangles;
    face.styles = {AddMaterialStyle(application)};
    face.triangles = 1;
    face.textureCoordinateCount = 1;
    spec.faces = {face};
    (void)AddPolyBrep(OwnPart(occurrence), u"item", MakeTriangles(spec));
    // The picture is there to make the face textured, so that its coordinates are read. No texture
    // file is wanted under /out.
    data_->exportTextureFiles = false;
    EXPECT_ANY_THROW((void)Build());
    // The size is unsigned, so with fewer than two lines the index size() - 2 would wrap around.
    ASSERT_GE(gLog.size(), 2u);
    EXPECT_EQ(gLog[gLog.size() - 2], "text ");
    EXPECT_EQ(gLog.back(), "end");
}

// The base writer data carries none of the fields the build reads, so it is refused by status
// instead of being cast. This test does without the fixture because no callback or report is
// involved.
TEST(SceneBuildData, OtherWriterDataIsNotSupported) {
    JxWriterData data;
    JxModelFile model;
    aiScene scene;
    EXPECT_EQ(BuildScene(model, data, &scene, false, FormatObj), StatusNotSupported);
}

} // namespace
