// Tests of the model dump: a builder model against its expected text.
#include "kernel_test_support.h"
#include "tests/support/kernel_model_builder.h"

#include "host/jx_model_file.h"

#include <string>

namespace {

using DumpTest = KernelTest;

// A reader's model: a root with a light and a camera, two instances of one shared part, a child with a closed
// wire of three segments, a point set and a B-rep item placed on its own.
void BuildModel(TestModel& model) {
    // A colour index is the offset of its red float in the flat colour table, so red is 0 and
    // white is 3. The wire's own colour, added later, gets 6, and the dump prints these numbers.
    int red = AddColor(1, 0, 0);
    int white = AddColor(1, 1, 1);
    std::uint16_t style = AddColorStyle(red);
    AddPicture(2, {0x89, 'P', 'N', 'G'});
    model->SetName(u"cube");
    model->formatCode = 38;
    model->SetUnit(1.0);
    model->modellerInformation.Assign(new JxModellerInformation(38, 0));
    model->SetFileName(JxSharedWString::FromWide(u"/models/cube\u00e9.obj"));

    JxCountedPtr<JxProductOccurrence> root = model.AddProduct(u"Root");
    JxCountedPtr<JxProductOccurrence> prototype = MakePrototype(u"Box");
    // Four points give coordinates=12. Six corners take two indices each, so the dump shows
    // indices=12 for two triangles.
    AddPolyBrep(prototype->part, u"mesh",
                MakeSimpleTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 2, 1, 3}, style));
    // This instance has a placement and the next has none, so only this one's line in the dump
    // carries a transformation, with the translation as its last three numbers.
    MakeInstance(AddChild(root, u"Box", MakeTranslation(0, 0, 2)), prototype);
    MakeInstance(AddChild(root, u"Box \"2\""), prototype);
    JxCountedPtr<JxProductOccurrence> lines = AddChild(root, u"Lines");
    // Three points make three segments because the wire is closed, which is the wires=3 of the
    // summary. The four words are one leading word and the coordinate offsets 0, 3 and 6.
    JxCountedPtr<JxPolyWire> wire =
        AddWire(OwnPart(lines), u"wire", MakeWire({0, 0, 0, 1, 0, 0, 1, 1, 0}, {0x10000003, 0, 3, 6}));
    SetItemColor(*wire, 0, 0, 1);
    AddPointSet(OwnPart(lines), u"points", {0, 0, 0, 5, 5, 5});
    // The triangles here become the attached shape, not a tessellation: the dump says shape=yes
    // and the summary's triangle count stays at the mesh's two.
    JxCountedPtr<JxBrepModel> solid = AddBrep(
        OwnPart(lines), u"solid", {}, MakeSimpleTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}), true);
    solid->transformation = MakeTranslation(4, 0, 0);
    AddDisplay(*root, {new JxPointLight(white, white, red, 1, 2, 3, 1, 0, 0)}, MakeCamera(u"View", 0, 0, 10));

    model->loadedProducts.Add(JxCountedPtr<JxLoadedProduct>(new JxLoadedProduct(root)));
    model->loadedProducts[0]->SetLoadValue(7);
    JxModelPostProcess pass;
    // The dump reports the pass and its completion separately, so Complete() must be called on the
    // returned object for completed=1 to appear.
    pass.Run(*model, 7)->Complete();
}

// The summary counts four occurrences (the root and its three children), two parts (the shared one
// and that of "Lines") and four items. The mesh is printed under both instances but counted once,
// hence triangles=2.
TEST_F(DumpTest, BuilderModelDumpsInTraversalOrder) {
    TestModel model;
    BuildModel(model);
    // Prototypes are not entered and a shared part counts once; the lights and cameras are the root's.
    const char* expected =
        R"(JxModelFile "cube" format=38 unit=1 file="/models/cubeé.obj" modeller=(38) loaded=1 load=7 post-process=1 completed=1 post-process-load=7
  JxProductOccurrence "Root" flags=0x0 graphics=-
    JxSceneDisplayParameters - flag=1 styles=(65535 65535) lights=1 camera="View"
      JxPointLight - colors=(3 3 0) position=(1 2 3) attenuation=(1 0 0)
    JxCamera "View" position=(0 0 10) look-at=(0 0 0) up=(0 1 0) values=(1 0.8 1.5 0 24690 1) flags=(0 0)
    JxProductOccurrence "Box" flags=0x2 graphics=(style=-1 flags=0x1) transformation=(1 0 0 0 1 0 0 0 1 0 0 2) prototype="Box" part=1
      JxPolyBrepModel "mesh" kind=1000030 graphics=(style=-1 flags=0x1) color=-1 tessellation=(coordinates=12 normals=12 uvs=0 indices=12 faces=1)
        face kind=2 start=0 triangles=2 styles=(0) colors=0 uv-count=0
    JxProductOccurrence "Box \"2\"" flags=0x2 graphics=(style=-1 flags=0x1) prototype="Box" part=1
      JxPolyBrepModel "mesh" kind=1000030 graphics=(style=-1 flags=0x1) color=-1 tessellation=(coordinates=12 normals=12 uvs=0 indices=12 faces=1)
        face kind=2 start=0 triangles=2 styles=(0) colors=0 uv-count=0
    JxProductOccurrence "Lines" flags=0x0 graphics=- part=2
      JxPolyWire "wire" graphics=(style=-1 flags=0x1) color=6 tessellation=(coordinates=9 words=4 colors=0)
      JxPointSet "points" points=2 graphics=(style=-1 flags=0x1) color=-1
      JxBrepModel "solid" solid=1 shape=yes graphics=(style=-1 flags=0x1) color=-1 transformation=(1 0 0 0 1 0 0 0 1 4 0 0)
colors: 3
line patterns: 0
line styles: 1
materials: 0
texture definitions: 0
pictures: 1
summary: occurrences=4 parts=2 items=4 triangles=2 wires=3 points=2 styles=1 pictures=1 lights=1 cameras=1
)";
    EXPECT_EQ(JxKernelDump(*model), expected);
}

} // namespace
