// jxhost convert's mapping: the writer by OUT's extension, the flags into writer data, the refused
// arguments.
#include "hostapp/host_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the command-line side of convert inside the test process, with no module loaded and no
// file converted. Each test walks a table of cases, and SCOPED_TRACE names the failing row. A
// request takes the path that the second test follows in full: the arguments are parsed, the
// output path picks a writer kind and entry name, and both shape the data object handed to that
// writer. Whether the flags suit the format is a separate check with its own test.
TEST(HostConvert, WriterByExtensionIgnoringCase) {
    struct TCase {
        const char* path;
        bool accepted;
        TWriterKind kind;
        const char* entry;
    };
    // The extension is what follows the last dot of the last path component, with both slashes as
    // separators: "a.b/model.GLB" is a Glb, while "dir.obj/model" has no extension at all. Gltf
    // and Glb share one entry name, so the kind alone tells them apart.
    const TCase cases[] = {
        {"out/model.obj", true, TWriterKind::Obj, "JxModelFileWriterObj"},
        {"MODEL.OBJ", true, TWriterKind::Obj, "JxModelFileWriterObj"},
        {"model.Fbx", true, TWriterKind::Fbx, "JxModelFileWriterFbx"},
        {"model.gltf", true, TWriterKind::Gltf, "JxModelFileWriterGltf"},
        {"a.b/model.GLB", true, TWriterKind::Glb, "JxModelFileWriterGltf"},
        {"model.stl", false, {}, nullptr},
        {"model", false, {}, nullptr},
        {"dir.obj/model", false, {}, nullptr},
        {"dir.obj\\model", false, {}, nullptr},
        {"model.obj.bak", false, {}, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        TWriterChoice choice{};
        ASSERT_EQ(SelectWriter(c.path, choice), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(choice.kind, c.kind);
            EXPECT_STREQ(choice.entry, c.entry);
        }
    }
}

TEST(HostConvert, FlagsBecomeWriterData) {
    struct TCase {
        const char* output;
        std::vector<std::string> flags;
        bool fbx_data;
        bool gltf_data;
        bool ascii;
        bool texture_files;
        bool keep;
        bool active_filter;
        bool report;
        const char* folder;
    };
    // The text form follows the format before the flag: .gltf is ascii without --ascii, and .glb
    // stays binary with it. The last row turns on every other flag at once; there --embed-textures
    // is what makes texture_files false. Parsing and building the data accept it for OBJ, since
    // only FlagsFitWriter refuses that pair.
    const TCase cases[] = {
        {"m.obj", {}, false, false, false, true, false, false, false, ""},
        {"m.fbx", {}, true, false, false, true, false, false, false, ""},
        {"m.fbx", {"--ascii"}, true, false, true, true, false, false, false, ""},
        {"m.gltf", {}, false, true, true, true, false, false, false, ""},
        {"m.glb", {"--ascii"}, false, true, false, true, false, false, false, ""},
        {"m.obj",
         {"--texture-folder", "tex", "--embed-textures", "--keep-tessellation", "--active-filter",
          "--report"},
         false,
         false,
         false,
         false,
         true,
         true,
         true,
         "tex"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + testing::PrintToString(c.flags));
        // The flags come after both paths, so "tex" must be taken as the value of
        // --texture-folder; read as a third path it would be refused.
        std::vector<std::string> args = {"in.dae", c.output};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        TConvertRequest request;
        std::string error;
        ASSERT_TRUE(ParseConvertArguments(args, request, error)) << error;
        EXPECT_EQ(request.input, "in.dae");
        TWriterChoice choice{};
        ASSERT_TRUE(SelectWriter(request.output, choice));
        S_io_and_progress io = {};
        // The record's own address serves as a recognisable context, which shows below that the
        // caller's callbacks record reached the writer data.
        io.context = &io;
        THostWriterData host_data(choice, request.flags, request.output, io);
        JxAIModelFileWriterData& data = host_data.Get();
        // The cast gives null for any other type, so the OBJ rows, with both columns false, prove
        // that neither format-specific type is used.
        EXPECT_EQ(dynamic_cast<JxFbxModelFileWriterData*>(&data) != nullptr, c.fbx_data);
        EXPECT_EQ(dynamic_cast<JxGltfModelFileWriterData*>(&data) != nullptr, c.gltf_data);
        EXPECT_EQ(data.UseAsciiOutput(), c.ascii);
        EXPECT_EQ(data.ExportTextureFiles(), c.texture_files);
        EXPECT_EQ(data.keepCurrentTessellation != 0, c.keep);
        EXPECT_EQ(data.activeFilter != 0, c.active_filter);
        EXPECT_EQ(data.report != nullptr, c.report);
        const TString& folder = data.GetTextureFolder();
        // An empty folder is compared as "" without reading its text pointer, as a std::string
        // must not be built from null.
        EXPECT_EQ(std::string(folder.IsEmpty() ? "" : folder.text), c.folder);
        EXPECT_EQ(std::u16string(data.outputPath.Text()),
                  std::u16string(c.output, c.output + std::string(c.output).size()));
        EXPECT_EQ(data.io.context, &io);
        // The tessellation parameters keep their defaults.
        EXPECT_EQ(data.tessellationParameters.chordHeightRatio, JxTessParametersBase().chordHeightRatio);
    }
}

TEST(HostConvert, EmbeddedTexturesOnlyWhereTheFormatHoldsPictures) {
    struct TCase {
        TWriterKind kind;
        bool embed;
        bool fits;
    };
    const TCase cases[] = {
        {TWriterKind::Obj, true, false}, {TWriterKind::Obj, false, true}, {TWriterKind::Fbx, true, true},
        {TWriterKind::Gltf, true, true}, {TWriterKind::Glb, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        TConvertFlags flags;
        flags.embed_textures = c.embed;
        std::string error;
        // Only the kind and the embed flag vary here; the entry string is the same for all rows.
        EXPECT_EQ(FlagsFitWriter(flags, {c.kind, "entry"}, error), c.fits);
        // The error text must be set exactly when the flags are refused.
        EXPECT_EQ(error.empty(), c.fits) << error;
    }
}

TEST(HostConvert, RefusedArguments) {
    // In order: no path, no output, one path too many, an unknown flag, and a flag whose value is
    // missing.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.dae"},
        {"in.dae", "out.obj", "extra.obj"},
        {"in.dae", "out.obj", "--bogus"},
        {"in.dae", "out.obj", "--texture-folder"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        TConvertRequest request;
        std::string error;
        EXPECT_FALSE(ParseConvertArguments(args, request, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
