// The OBJ and MTL header rewrite on hand-made files: the leading comment run and the empty line after it.
#include "writer/rewrite_obj.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kObjHeader = "# File produced by Vandorix ZORBEL Meridane v24.6.0\n\n";

TEST(ObjRewrite, CommentRunUpToTheFirstEmptyLine) {
    struct TCase {
        const char* input;
        const char* rest;
    };
    const TCase cases[] = {
        {"# File produced by someone\n# (v1)\n\nmtllib model.mtl\n", "mtllib model.mtl\n"},
        {"# one\n\n# kept\nnewmtl a\n", "# kept\nnewmtl a\n"},
        {"# no empty line\nv 0 0 0\n", "v 0 0 0\n"},
        {"# crlf\r\n\r\nv 0 0 0\r\n", "v 0 0 0\r\n"},
        {"v 0 0 0\n", "v 0 0 0\n"},
        {"\nv 0 0 0\n", "v 0 0 0\n"},
        {"# only a comment", ""},
        {"", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::string bytes = c.input;
        RewriteObjHeader(bytes);
        EXPECT_EQ(bytes, kObjHeader + c.rest);
    }
}

} // namespace
