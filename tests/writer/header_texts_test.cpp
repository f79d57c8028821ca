// The module's header texts, pinned here apart from the version they are made from.
#include "writer/header_texts.h"

#include <gtest/gtest.h>

#include <string>

TEST(HeaderTexts, NameTheModuleAndItsVersion) {
    EXPECT_EQ(ObjHeaderText(), "# File produced by Vandorix ZORBEL Meridane v24.6.0\n\n");
    EXPECT_EQ(FbxCreatorText(), "Vandorix ZORBEL Meridane v24.6.0");
    EXPECT_EQ(GltfGeneratorText(), "File produced by Vandorix ZORBEL Meridane v24.6.0");
}
