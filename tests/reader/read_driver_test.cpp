// The read driver: the model's completion, the import settings by their effect, failed imports, and the
// exception path under allocation faults.
#include "reader/read_driver.h"

#include "base/format_codes.h"
#include "base/utf_codec.h"
#include "host/jx_items.h"
#include "tests/reader/reader_kernel_fixture.h"
#include "tests/reader/recording_host.h"
#include "tests/support/kernel_model_builder.h"
#include "tests/support/message_support.h"

#include <assimp/metadata.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <string>
#include <vector>

namespace {

// Wider than 32 bits on purpose of the checks: cut to 32 bits it would read 0x55667788 and no
// longer compare equal.
constexpr std::uint64_t kLoadValue = 0x1122334455667788;

// No normals, no material and one face, so the progress total of a read is 1.
constexpr char kOneTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

class ReadDriver : public ReaderKernelTest {
protected:
    // The recorder is static and would still hold the errors and progress of an earlier test. It
    // is cleared after the base set-up and before any read can report to it.
    void SetUp() override {
        ReaderKernelTest::SetUp();
        TRecordingHost::Clear();
        gIoAndProgress = TRecordingHost::Record();
    }

    // A file of the scratch folder "modèles" holding text.
    std::string WriteModel(const std::string& name, const std::string& text) {
        std::string path = scratch_.Sub("mod\xC3\xA8les", true) + "/" + name;
        WriteBytes(path, text);
        return path;
    }

    // The kernel's record holds UTF-16, while the tests write their paths in UTF-8.
    static JxInfoLoadFile RecordFor(const std::string& utf8_path) {
        JxInfoLoadFile record;
        record.path = JxSharedWString::FromWide(Utf8ToUtf16Lossy(utf8_path).c_str());
        record.loadValue = kLoadValue;
        return record;
    }

    TScratchDirectory scratch_;
};

std::u16string Text(const char16_t* text) {
    return text != nullptr ? std::u16string(text) : u"<none>";
}

// Every item of the parts that the model's occurrences use, a shared part once.
std::vector<const JxRepresentationItem*> ItemsOf(const JxModelFile& model) {
    std::vector<const JxPartDefinition*> parts;
    // A std::function taken by reference, because a lambda cannot name itself to call itself for
    // the children.
    std::function<void(const JxProductOccurrence&)> visit = [&](const JxProductOccurrence& occurrence) {
        const JxPartDefinition* part = occurrence.EffectivePart();
        if (part != nullptr && std::find(parts.begin(), parts.end(), part) == parts.end())
            parts.push_back(part);
        // The children are visited even if the occurrence has no part: a node that only groups
        // others still leads to parts.
        for (std::uint32_t i = 0; i < occurrence.children.Count(); ++i)
            visit(*occurrence.children[i]);
    };
    for (std::uint32_t i = 0; i < model.GetProducts().Count(); ++i)
        visit(*model.GetProducts()[i]);
    std::vector<const JxRepresentationItem*> items;
    for (const JxPartDefinition* part : parts) {
        for (std::uint32_t i = 0; i < part->representationItems.Count(); ++i)
            items.push_back(part->representationItems[i].Get());
    }
    return items;
}

TEST_F(ReadDriver, OneTriangleObjCompletesTheModel) {
    const std::string path = WriteModel("tri\xC3\xA1ngulo.obj", kOneTriangle);
    JxInfoLoadFile record = RecordFor(path);
    JxCountedPtr<JxModelFile> model(new JxModelFile());

    JxCountedPtr<JxProductOccurrence> first = ReadScene(kLoadValue, record, *model, FormatObj);
    ASSERT_FALSE(first.IsNull());
    EXPECT_TRUE(TRecordingHost::Errors().empty());
    // Two spans, one after the other: the first around the import, the second around the
    // conversion, whose total and last position are the one triangle. A failed import reports the
    // first span only.
    EXPECT_EQ(TRecordingHost::Progress(),
              (std::vector<std::string>{"begin 1", "end", "begin 3", "total 1", "position 1", "end"}));
    EXPECT_EQ(model->formatCode, FormatObj);
    double unit = 0.0;
    // The return value 0 is success; the unit itself comes back through the argument.
    EXPECT_EQ(model->GetUnit(unit), 0);
    EXPECT_EQ(unit, 1.0);
    ASSERT_FALSE(model->modellerInformation.IsNull());
    ASSERT_EQ(model->modellerInformation->modellerTypes.Count(), 1u);
    EXPECT_EQ(model->modellerInformation->modellerTypes[0], static_cast<EModellerType>(FormatObj));
    ASSERT_EQ(model->GetProducts().Count(), 1u);
    // ReadScene returns the model's first product, the same object and not a copy.
    EXPECT_TRUE(first == model->GetProducts()[0]);
    ASSERT_EQ(model->loadedProducts.Count(), 1u);
    EXPECT_TRUE(model->loadedProducts[0]->product == first);
    // The caller's value must arrive unchanged both here and in the post-processing below.
    EXPECT_EQ(model->loadedProducts[0]->loadValue, kLoadValue);
    EXPECT_EQ(Text(model->GetFileName()), Utf8ToUtf16Lossy(path));
    EXPECT_EQ(model->postProcessRuns, 1);
    EXPECT_EQ(model->postProcessLoadValue, kLoadValue);
    EXPECT_EQ(model->postProcessCompletions, 1);
    first.Release();
    model.Release();
}

TEST_F(ReadDriver, PostProcessYieldingNothingIsNotCompleted) {
    JxInfoLoadFile record = RecordFor(WriteModel("tri.obj", kOneTriangle));
    JxCountedPtr<JxModelFile> model(new JxModelFile());
    // Makes the next post-processing yield nothing. The read still succeeds and keeps its loaded
    // product; only the completion step is left out.
    JxKernelFailNext(JxKernelFault::PostProcess, 1);
    EXPECT_FALSE(ReadScene(kLoadValue, record, *model, FormatObj).IsNull());
    EXPECT_EQ(model->postProcessCompletions, 0);
    EXPECT_EQ(model->loadedProducts.Count(), 1u);
}

TEST_F(ReadDriver, ImportSettingsTriangulateWithNormalsAndKeepLinesAndPoints) {
    // One quad, one line and one point in a single object. The file has no normals, so any found
    // below were made during the import.
    JxInfoLoadFile record =
        RecordFor(WriteModel("kinds.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nl 1 3\np 2\n"));
    JxCountedPtr<JxModelFile> model(new JxModelFile());
    ASSERT_FALSE(ReadScene(kLoadValue, record, *model, FormatObj).IsNull());

    std::vector<int> kinds;
    for (const JxRepresentationItem* item : ItemsOf(*model)) {
        kinds.push_back(item->GetClassId());
        // Only the triangle item has the tessellation class that the static_cast below assumes, so
        // lines and points must be left out before it.
        if (item->GetClassId() != JxPolyBrepModel::kClassId)
            continue;
        const auto* triangles = static_cast<const Jx3DTessData*>(item->tessellation.GetRaw());
        ASSERT_NE(triangles, nullptr);
        EXPECT_GT(triangles->normals.Count(), 0u);
        std::uint32_t count = 0;
        for (std::uint32_t f = 0; f < triangles->faces.Count(); ++f) {
            // A face keeps its triangles as a list of counts, so the total needs both loops: the
            // quad of four corners must add up to 2.
            for (std::uint32_t t = 0; t < triangles->faces[f].triangleCounts.Count(); ++t)
                count += triangles->faces[f].triangleCounts[t];
        }
        EXPECT_EQ(count, 2u) << "the quad is triangulated";
    }
    // The order of the items is not part of the check. Sorted, they compare with a list that has
    // to be written in ascending order of class id.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds,
              (std::vector<int>{JxPolyBrepModel::kClassId, JxPointSet::kClassId, JxPolyWire::kClassId}));
}

TEST(ModelUnit, MillimetresPerNumberOfEachFormat) {
    struct TCase {
        const char* label;
        int format_code;
        // The metadata keeps the type of a value, so a factor stored as float has to be found as
        // well as one stored as double.
        int metadata; // 0 none, 1 double, 2 float
        double factor;
        float root_scale; // on the root node, as Assimp's 3DS import puts the master scale
        double unit;
    };
    const double nan = std::nan("");
    const TCase cases[] = {
        {"obj", FormatObj, 1, 100.0, 2.0f, 1.0},
        {"collada", FormatDae, 0, 0, 0.01f, 1000.0},
        {"fbx double", FormatFbx, 1, 2.54, 1, 25.4},
        {"fbx float", FormatFbx, 2, 100.0, 1, 1000.0},
        {"fbx without", FormatFbx, 0, 0, 1, 10.0},
        {"fbx zero", FormatFbx, 1, 0.0, 1, 10.0},
        {"fbx negative", FormatFbx, 2, -1.0, 1, 10.0},
        {"fbx not finite", FormatFbx, 1, nan, 1, 10.0},
        {"3ds", Format3ds, 0, 0, 1, 1.0},
        {"3ds master scale 4", Format3ds, 0, 0, 0.25f, 4.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        aiScene scene;
        // The scene deletes its root node and its metadata when it goes out of scope, so neither
        // is deleted here.
        scene.mRootNode = new aiNode();
        // Turned as the 3DS import turns its root: z up becomes y up.
        scene.mRootNode->mTransformation =
            aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1) *
            aiMatrix4x4(c.root_scale, 0, 0, 0, 0, c.root_scale, 0, 0, 0, 0, c.root_scale, 0, 0, 0, 0, 1);
        if (c.metadata != 0) {
            scene.mMetaData = aiMetadata::Alloc(1);
            if (c.metadata == 1)
                scene.mMetaData->Set(0, "UnitScaleFactor", c.factor);
            else
                scene.mMetaData->Set(0, "UnitScaleFactor", static_cast<float>(c.factor));
        }
        // Compares within a few units in the last place, as a product such as 2.54 times ten need
        // not be exact.
        EXPECT_DOUBLE_EQ(ModelUnitOf(scene, c.format_code), c.unit);
    }
}

// The same model is completed twice. Loaded products add up over the runs, while format code, file
// name and modeller information are those of the last run.
TEST_F(ReadDriver, CompletionGivesEachProductALoadedProductAndReplacesTheModellerInformation) {
    TestModel model;
    JxCountedPtr<JxProductOccurrence> a = model.AddProduct(u"a");
    JxCountedPtr<JxProductOccurrence> b = model.AddProduct(u"b");

    JxCountedPtr<JxProductOccurrence> first = CompleteModel(*model, FormatDae, 1000.0, "/m/x.dae", 7);
    EXPECT_TRUE(first == a);
    ASSERT_EQ(model->loadedProducts.Count(), 2u);
    EXPECT_TRUE(model->loadedProducts[0]->product == a);
    EXPECT_TRUE(model->loadedProducts[1]->product == b);
    EXPECT_EQ(model->loadedProducts[1]->loadValue, 7u);
    EXPECT_EQ(model->modellerInformation->modellerTypes[0], static_cast<EModellerType>(FormatDae));
    EXPECT_EQ(Text(model->GetFileName()), u"/m/x.dae");
    // Taken after the first run, which made the first modeller information, so that the difference
    // below shows what the second run alone leaves behind.
    const std::int64_t live = JxKernelLiveObjects();

    first = CompleteModel(*model, FormatFbx, 10.0, "/m/y.fbx", 8);
    EXPECT_EQ(model->modellerInformation->modellerTypes[0], static_cast<EModellerType>(FormatFbx));
    EXPECT_EQ(model->formatCode, FormatFbx);
    // Two more loaded products; the new modeller information took the place of the deleted one.
    EXPECT_EQ(JxKernelLiveObjects(), live + 2);
    // Two products in each of two runs: the entries of the first run stay and the second adds its
    // own.
    EXPECT_EQ(model->loadedProducts.Count(), 4u);
    first.Release();
    a.Release();
    b.Release();
    model->Clear();
}

TEST_F(ReadDriver, ModelWithoutProductsIsCompletedAllTheSame) {
    JxCountedPtr<JxModelFile> model(new JxModelFile());
    // The result is null because there is no first product to return, not because a step failed:
    // the format, file name, modeller information and post-processing are all checked below.
    EXPECT_TRUE(CompleteModel(*model, Format3ds, 1.0, "/m/empty.3ds", 1).IsNull());
    EXPECT_EQ(model->formatCode, Format3ds);
    EXPECT_FALSE(model->modellerInformation.IsNull());
    EXPECT_EQ(Text(model->GetFileName()), u"/m/empty.3ds");
    EXPECT_EQ(model->loadedProducts.Count(), 0u);
    EXPECT_EQ(model->postProcessRuns, 1);
}

TEST_F(ReadDriver, FailedImportReportsAssimpsTextAsDataAndLeavesTheModel) {
    struct Case {
        std::u16string path;  // what the record names
        std::u16string shown; // what Assimp's text quotes
    };
    // The "%s" must arrive as written. If the error text were used as a format string, it would be
    // replaced or would read an argument that is not there.
    const std::u16string missing = Utf8ToUtf16Lossy(scratch_.Path()) + u"/100%s \u00E8.obj";
    // D800 opens a surrogate pair that the '.' after it does not complete, so the path has no
    // valid UTF-8 form and the message quotes an empty one. The closing 0 ends the array as a
    // string.
    const char16_t lone_surrogate[] = {u'/', u'x', 0xD800, u'.', u'o', u'b', u'j', 0};
    for (const Case& c : {Case{missing, missing}, Case{lone_surrogate, u""}}) {
        TRecordingHost::Clear();
        JxInfoLoadFile record;
        record.path = JxSharedWString::FromWide(c.path.c_str());
        JxCountedPtr<JxModelFile> model(new JxModelFile());
        // The 7 and the name "old" are marks: a failed read that wrote to the model before it knew
        // of the failure would overwrite them.
        model->formatCode = 7;
        model->SetFileName(JxSharedWString::FromWide(u"old"));

        EXPECT_TRUE(ReadScene(kLoadValue, record, *model, FormatObj).IsNull());
        ASSERT_EQ(TRecordingHost::Errors().size(), 1u);
        EXPECT_FALSE(TRecordingHost::Errors()[0].source.has_value());
        EXPECT_EQ(TRecordingHost::Errors()[0].text, u"Unable to open file \"" + c.shown + u"\".");
        // The import's span is closed even on failure, and the span of the conversion never
        // begins.
        EXPECT_EQ(TRecordingHost::Progress(), (std::vector<std::string>{"begin 1", "end"}));
        EXPECT_EQ(model->formatCode, 7);
        EXPECT_TRUE(model->modellerInformation.IsNull());
        EXPECT_EQ(Text(model->GetFileName()), u"old");
        EXPECT_EQ(model->GetProducts().Count(), 0u);
        EXPECT_EQ(model->postProcessRuns, 0);
    }
    // A record without text is no file either.
    TRecordingHost::Clear();
    // Its path is never set. Another format is used here, and the message is still the one for a
    // file that cannot be opened.
    JxInfoLoadFile record;
    JxCountedPtr<JxModelFile> model(new JxModelFile());
    EXPECT_TRUE(ReadScene(kLoadValue, record, *model, FormatDae).IsNull());
    ASSERT_EQ(TRecordingHost::Errors().size(), 1u);
    EXPECT_EQ(TRecordingHost::Errors()[0].text, u"Unable to open file \"\".");
}

// Every allocation the read makes fails once in turn: each exception leaves nothing behind (the sanitizer
// build checks the scene), and the model clears to what it was.
TEST_F(ReadDriver, AllocationFaultAnywhereInTheReadLeaksNothing) {
    // Two objects with triangles and a line, so the faults also reach the making of several parts
    // and of more than one kind of item.
    const std::string path = WriteModel("tree.obj", std::string(kOneTriangle) + "o second\nf 1 3 2\nl 1 2\n");
    const std::int64_t live = JxKernelLiveObjects();
    int throws = 0;
    // Some allocations fail without an exception (a refused material); past the last one none fails.
    for (int skip = 0, quiet = 0; skip < 300 && quiet < 10; ++skip) {
        JxInfoLoadFile record = RecordFor(path);
        JxCountedPtr<JxModelFile> model(new JxModelFile());
        // Armed after the record and the model exist, so the count begins with the read itself:
        // skip 0 fails its first object, skip 1 the second, and so on.
        JxKernelFailNext(JxKernelFault::ObjectAllocation, 1, skip);
        bool threw = false;
        // Two exception types may leave the read. Any other is not caught here and fails the test.
        try {
            (void)ReadScene(kLoadValue, record, *model, FormatObj);
        } catch (const JxStrongAssertFailed&) {
            threw = true;
        } catch (const JxuMallocException&) {
            threw = true;
        }
        // Clear has to cope with a model that an exception left half filled.
        model->Clear();
        model.Release();
        JxKernelReset();
        // Counted only after the model is released and the kernel reset, so an object beyond the
        // starting number is one that the interrupted read lost.
        EXPECT_EQ(JxKernelLiveObjects(), live) << "skip " << skip;
        // Quiet rounds count only in a row: a throw sets the number back to 0, and ten without one
        // end the loop. A single refused material therefore does not stop the search early.
        quiet = threw ? 0 : quiet + 1;
        throws += threw ? 1 : 0;
    }
    // Without this check the test would also pass if the faults never reached the read.
    EXPECT_GT(throws, 3);
}

} // namespace
