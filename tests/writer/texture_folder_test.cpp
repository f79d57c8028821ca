// Texture folder resolution against the output path, and creation of the texture directory.
#include "writer/texture_folder.h"

#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

// An empty TString is turned into "" without reading its text pointer, so the comparisons do not
// depend on what an empty string holds there.
std::string Text(const TString& s) {
    return s.IsEmpty() ? std::string() : std::string(s.text);
}

// The absolute folder is where files are put, while texture_folder is the reference written for
// readers. In the table has_folder_path is false just where the absolute folder is empty.
struct TFolderCase {
    const char* folder;
    const char* output_path;
    const char* texture_folder;
    const char* absolute_folder;
    bool has_folder_path;
};

const TFolderCase kFolderCases[] = {
    {"tex", "/out/model.obj", "tex/", "/out/tex/", true},
    {"tex/", "/out/model.obj", "tex/", "/out/tex/", true},
    {"tex\\/\\\\//", "/out/model.obj", "tex/", "/out/tex/", true},
    {"", "/out/model.obj", "./", "/out/", true},
    {"/data/tex", "/out/model.obj", "/data/tex/", "/data/tex/", true},
    {"..\\tex", "/out/model.obj", "../tex/", "/out/../tex/", true},
    {"@_tex", "/out/my@model.obj", "my_model_tex/", "/out/my_model_tex/", true},
    {"", "model.obj", "./", "", false},
    {"tex", "model.obj", "tex/", "tex/", true},
    // The output path's '\' must not reach the directory that is made.
    {"tex", "/out\\sub/model.obj", "tex/", "/out/sub/tex/", true},
    {"@", "/out\\sub\\model.obj", "model/", "/out/sub/model/", true},
    // MTL readers would take these references for options.
    {"-tex", "/out/model.obj", "./-tex/", "/out/-tex/", true},
    {" tex", "/out/model.obj", "./ tex/", "/out/ tex/", true},
    {"\ttex", "model.obj", "./\ttex/", "\ttex/", true},
    {"@", "/out/-model.obj", "./-model/", "/out/-model/", true},
    {"/-tex", "/out/model.obj", "/-tex/", "/-tex/", true},
    {"a/-tex", "/out/model.obj", "a/-tex/", "/out/a/-tex/", true},
};

TEST(TextureFolder, ResolvesAgainstOutputPath) {
    for (const TFolderCase& c : kFolderCases) {
        SCOPED_TRACE(std::string("folder '") + c.folder + "', output '" + c.output_path + "'");
        const TTextureFolder resolved = ResolveTextureFolder(TString(c.folder), TString(c.output_path));
        EXPECT_EQ(Text(resolved.folder), c.texture_folder);
        EXPECT_EQ(Text(resolved.absolute_folder), c.absolute_folder);
        EXPECT_EQ(resolved.has_folder_path, c.has_folder_path);
    }
}

// Default-constructed strings, unlike the "" texts of the table, must resolve the same way: the
// reference is "./" and there is no directory to make.
TEST(TextureFolder, NoFolderTextAndNoOutputPath) {
    const TTextureFolder resolved = ResolveTextureFolder(TString(), TString());
    EXPECT_EQ(Text(resolved.folder), "./");
    EXPECT_EQ(Text(resolved.absolute_folder), "");
    EXPECT_FALSE(resolved.has_folder_path);
}

TEST(TextureFolder, RefusesReferencesItsFormatCannotCarry) {
    struct TCase {
        std::string folder;
        TReferenceSyntax syntax;
        std::size_t longest_name;
        bool refused;
    };
    // The length limit counts the folder as passed plus the longest name: 1018 + 5 = 1023 fits,
    // 1019 + 5 = 1024 is refused, 1019 + 4 fits again. Characters depend on the syntax: a line
    // break ends an MTL statement and a quote ends a text FBX string, while Any accepts both.
    const TCase cases[] = {
        // An aiString holds 1023 bytes: the folder and the longest texture name must fit.
        {std::string(1018, 'x'), TReferenceSyntax::Any, 5, false},
        {std::string(1019, 'x'), TReferenceSyntax::Any, 5, true},
        {std::string(1019, 'x'), TReferenceSyntax::Mtl, 5, true},
        {std::string(1019, 'x'), TReferenceSyntax::Mtl, 4, false},
        // Without a texture nothing references the folder.
        {std::string(4000, 'x'), TReferenceSyntax::TextFbx, 0, false},
        {"l\nf/", TReferenceSyntax::Mtl, 5, true},
        {"l\rf/", TReferenceSyntax::Mtl, 5, true},
        {"q\"x/", TReferenceSyntax::Mtl, 5, false},
        {"q\"x/", TReferenceSyntax::TextFbx, 5, true},
        {"l\nf/", TReferenceSyntax::TextFbx, 5, false},
        {"q\"l\n\\/", TReferenceSyntax::Any, 5, false},
    };
    for (const TCase& c : cases) {
        // Printing the first 8 bytes, escaped, with the full length keeps a failure message
        // readable for folders of thousands of bytes or with line breaks.
        SCOPED_TRACE(testing::PrintToString(c.folder.substr(0, 8)) + " of " +
                     std::to_string(c.folder.size()) + " bytes, syntax " +
                     std::to_string(static_cast<int>(c.syntax)));
        // A null result means the folder is accepted; otherwise the result is the message that
        // explains the refusal. The test checks which of the two it is, not the wording.
        const char16_t* refusal = RefuseTextureFolder(TString(c.folder.c_str()), c.syntax, c.longest_name);
        EXPECT_EQ(refusal != nullptr, c.refused);
    }
}

// A path that does not exist makes stat fail and counts as no directory. stat follows symbolic
// links, so a link to a directory counts as one.
bool IsDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string> Texts(const std::vector<TString>& paths) {
    std::vector<std::string> texts;
    for (const TString& path : paths)
        texts.push_back(Text(path));
    return texts;
}

// The folders it made, outermost first, are what a failed write may take back; one it found is not.
TEST(CreateDirectoryPath, CreatesMissingParentsOfTrailingSeparatorPath) {
    TScratchDirectory scratch;
    (void)scratch.Sub("old", true);
    // "old" is there already, so it must be missing from the result. The returned paths carry no
    // trailing separator, although the argument has one.
    const std::vector<TString> made =
        CreateDirectoryPath(TString((scratch.Path() + "/old/new/deeper/").c_str()));
    EXPECT_TRUE(IsDirectory(scratch.Path() + "/old/new"));
    EXPECT_TRUE(IsDirectory(scratch.Path() + "/old/new/deeper"));
    EXPECT_EQ(Texts(made),
              (std::vector<std::string>{scratch.Path() + "/old/new", scratch.Path() + "/old/new/deeper"}));
}

TEST(CreateDirectoryPath, CreatesSingleLevelAndLeavesExistingPath) {
    TScratchDirectory scratch;
    // Without a trailing separator the last component is still a directory to make, not a file
    // name to cut off.
    const std::vector<TString> made = CreateDirectoryPath(TString((scratch.Path() + "/single").c_str()));
    EXPECT_TRUE(IsDirectory(scratch.Path() + "/single"));
    EXPECT_EQ(Texts(made), std::vector<std::string>{scratch.Path() + "/single"});

    const std::string kept = scratch.Sub("kept", true);
    // The file inside shows that an existing directory is left alone and not made anew.
    WriteBytes(kept + "/inside.txt", "x");
    EXPECT_TRUE(CreateDirectoryPath(TString((kept + "/").c_str())).empty());
    EXPECT_EQ(ListDirectory(kept), std::vector<std::string>{"inside.txt"});
}

// A regular file stands where a parent directory is needed. The result is empty, so a caller has
// nothing to take back, and the file stays the sole entry.
TEST(CreateDirectoryPath, ParentThatIsAFileCreatesNothing) {
    TScratchDirectory scratch;
    WriteBytes(scratch.Path() + "/file", "x");
    EXPECT_TRUE(CreateDirectoryPath(TString((scratch.Path() + "/file/sub/deeper/").c_str())).empty());
    EXPECT_EQ(ListDirectory(scratch.Path()), std::vector<std::string>{"file"});
}

} // namespace
