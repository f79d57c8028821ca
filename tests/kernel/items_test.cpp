// Tests of representation items (tessellations, colours, tessellation from parameters), lights and cameras.
#include "kernel_test_support.h"

#include "host/jx_global_data.h"
#include "host/jx_items.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using ItemTest = KernelTest;

JxObjectArray<double[3]> Points() {
    JxObjectArray<double[3]> points;
    const double a[3] = {1.0, 2.0, 3.0};
    const double b[3] = {4.0, 5.0, 6.0};
    points.Add(a);
    points.Add(b);
    return points;
}

// One object to build and the ids it must answer to. The two base ids shared by all cases are left
// out of the list and added in the test.
struct ClassCase {
    const char* label;
    // Builds a new object on each call; the counted holder in the loop takes it and deletes it.
    std::function<JxMemoryManageableObject*()> make;
    int id;
    std::vector<int> is;
};

// GetClassId gives the object's own class, while IsA also accepts the ids of its base classes: a
// spot light answers to 1001653 and 1001650, and a texture application also to the material's
// 1001610.
TEST_F(ItemTest, ClassIdsFollowTheClassTree) {
    const std::vector<int> bases = {1000044, 1000040};
    const std::vector<ClassCase> cases = {
        {"item", [] { return new JxRepresentationItem(); }, 1000050, {1000050}},
        {"brep", [] { return new JxBrepModel(); }, 1000065, {1000065, 1000050}},
        {"poly brep", [] { return new JxPolyBrepModel(); }, 1000066, {1000066, 1000050}},
        {"wire", [] { return new JxPolyWire(); }, 1000069, {1000069, 1000050}},
        {"points", [] { return new JxPointSet(JxObjectArray<double[3]>()); }, 1000067, {1000067, 1000050}},
        {"material", [] { return new JxMaterial(0, 0, 0, 0, 0, 1, 1, 1, 1); }, 1001610, {1001610}},
        {"application", [] { return new JxTextureApplication(0, 0, 0); }, 1001611, {1001611, 1001610}},
        {"definition", [] { return new JxTextureDefinition(); }, 1001612, {1001612}},
        {"texture transformation",
         [] { return new JxTextureTransformation(0, 0, 0, 0, 0, 1, 1, false, false); },
         1001613,
         {1001613}},
        {"picture", [] { return new JxPicture(2, JxTArray<std::uint8_t>(), 0, 0); }, 1001630, {1001630}},
        {"directional",
         [] { return new JxDirectionalLight(0, 0, 0, 0, 0, 1, 1); },
         1001651,
         {1001651, 1001650}},
        {"point light",
         [] { return new JxPointLight(0, 0, 0, 0, 0, 0, 1, 0, 0); },
         1001652,
         {1001652, 1001650}},
        {"spot", [] { return new JxSpotLight(0, 0, 0, 0, 0, 1, 0.5, 1); }, 1001653, {1001653, 1001650}},
        {"ambient", [] { return new JxAmbientLight(0, 0, 0); }, 1001654, {1001654, 1001650}},
        {"camera",
         [] { return new JxCamera(0, 0, 0, 0, 0, -1, 0, 1, 0, 1, 0.8, 1.5, 0, 24690, 1, false, false); },
         1001660,
         {1001660}},
    };
    // Ids an object must deny unless its own case lists them. For the brep, 1000065 is skipped and
    // the remaining seven have to be denied.
    const std::vector<int> others = {1000052, 1000055, 1000065, 1000066, 1000067, 1000069, 1001611, 1001650};
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.label);
        JxCountedPtr<JxMemoryManageableObject> object(c.make());
        EXPECT_EQ(object->GetClassId(), c.id);
        // Copied because the case is constant and the shared base ids are appended.
        std::vector<int> is = c.is;
        is.insert(is.end(), bases.begin(), bases.end());
        for (int id : is)
            EXPECT_TRUE(object->IsA(id)) << id;
        for (int id : others) {
            if (std::find(is.begin(), is.end(), id) == is.end()) {
                EXPECT_FALSE(object->IsA(id)) << id;
            }
        }
    }
}

// The two flags say which tessellation class the item accepts; no case here sets both.
struct TessellationCase {
    const char* label;
    std::function<JxRepresentationItem*()> make;
    bool takes_triangles;
    bool takes_wires;
};

// A refused tessellation must not disturb one already held. The triangles are offered first, so
// for the two brep classes the later refusal of the wires has to leave the triangles in place.
TEST_F(ItemTest, ItemsAcceptOnlyTheirKindOfTessellation) {
    const std::vector<TessellationCase> cases = {
        {"brep", [] { return new JxBrepModel(); }, true, false},
        {"poly brep", [] { return new JxPolyBrepModel(); }, true, false},
        {"wire", [] { return new JxPolyWire(); }, false, true},
        {"points", [] { return new JxPointSet(Points()); }, false, false},
        {"plain item", [] { return new JxRepresentationItem(); }, false, false},
    };
    for (const TessellationCase& c : cases) {
        SCOPED_TRACE(c.label);
        JxCountedPtr<JxRepresentationItem> item(c.make());
        JxCountedPtr<Jx3DTessData> triangles(new Jx3DTessData());
        JxCountedPtr<Jx3DWireTessData> wires(new Jx3DWireTessData());
        JxCountedPtr<JxBaseTessData> base(new JxBaseTessData());
        EXPECT_EQ(item->SetTessellation({}), -1);
        // An object of the plain base class is refused by the items in all five cases, just like a
        // null holder.
        EXPECT_EQ(item->SetTessellation(base), -1);
        EXPECT_EQ(item->SetTessellation(triangles), c.takes_triangles ? 0 : -1);
        EXPECT_EQ(item->SetTessellation(wires), c.takes_wires ? 0 : -1);
        // Stays null for items that take neither kind, which is then what GetTessellation has to
        // return.
        JxBaseTessData* held = nullptr;
        if (c.takes_triangles)
            held = triangles.GetRaw();
        if (c.takes_wires)
            held = wires.GetRaw();
        EXPECT_EQ(item->GetTessellation(), held);
        // An accepted tessellation has two references, the local holder's and the item's. A
        // refused one keeps only the local reference.
        EXPECT_EQ(triangles->referenceCount, c.takes_triangles ? 2 : 1);
        EXPECT_EQ(wires->referenceCount, c.takes_wires ? 2 : 1);
    }
}

// The item must not keep a reference when it refuses. Once the block ends, the caller's holder
// frees the tessellation and only the item itself is left, hence live + 1.
TEST_F(ItemTest, ARefusedTessellationIsFreedByTheCallersHolder) {
    std::int64_t live = JxKernelLiveObjects();
    JxCountedPtr<JxPolyBrepModel> item(new JxPolyBrepModel());
    {
        JxCountedPtr<Jx3DTessData> tessellation(new Jx3DTessData());
        JxKernelFailNext(JxKernelFault::SetTessellation, 1);
        EXPECT_EQ(item->SetTessellation(tessellation), -1);
        EXPECT_EQ(item->GetTessellation(), nullptr);
    }
    EXPECT_EQ(JxKernelLiveObjects(), live + 1);

    // A new tessellation replaces the one before, which is freed.
    item->SetTessellation(JxCountedPtr<Jx3DTessData>(new Jx3DTessData()));
    // The item and one tessellation make live + 2. The temporary holders are gone after each call,
    // so the item has the only reference and replacing the first tessellation frees it.
    item->SetTessellation(JxCountedPtr<Jx3DTessData>(new Jx3DTessData()));
    EXPECT_EQ(JxKernelLiveObjects(), live + 2);
}

// A colour index of -1 means no colour of its own, and a null graphics pointer means no graphics
// record.
TEST_F(ItemTest, ItemStartsWithItsDefaultsAndOwnsItsGraphicsRecord) {
    JxCountedPtr<JxPolyWire> item(new JxPolyWire());
    EXPECT_EQ(item->GetProgressWeight(), 1);
    EXPECT_FALSE(item->IsTessellationSkipped());
    EXPECT_EQ(item->colorIndex, -1);
    EXPECT_EQ(item->graphics, nullptr);
    EXPECT_TRUE(item->transformation.IsNull());
    item->graphics = new JxGraphicsAttributes(); // freed with the item; the leak checker would see it
    item->SetName(JxSharedWString::FromWide(u"rail"));
    EXPECT_EQ(std::u16string(item->GetName()), u"rail");
}

TEST_F(ItemTest, SetColorAddsTheColourAndKeepsItsIndexAndFlags) {
    // Takes index 0, so that the item's colour gets 3 and a real index can be told from a zeroed
    // field. Its blue float is then at 3 + 2 = 5.
    gJxGlobalData->AddColor(JxRgbColor());
    JxCountedPtr<JxPointSet> item(new JxPointSet(Points()));
    bool first = true;
    bool second = false;
    item->SetColor(JxRgbColor(1.0f, 0.0f, 0.5f), first, second);
    EXPECT_EQ(item->colorIndex, 3);
    EXPECT_TRUE(item->colorFlags[0]);
    EXPECT_FALSE(item->colorFlags[1]);
    EXPECT_FLOAT_EQ(gJxGlobalData->colors[5], 0.5f);
}

// The source is changed after construction; the item must still hold 1.0 for the first coordinate.
TEST_F(ItemTest, PointSetKeepsACopyOfThePoints) {
    JxObjectArray<double[3]> points = Points();
    JxCountedPtr<JxPointSet> item(new JxPointSet(points));
    points[0][0] = 9.0;
    ASSERT_EQ(item->points.Count(), 2u);
    EXPECT_EQ(item->points[0][0], 1.0);
    EXPECT_EQ(item->points[1][2], 6.0);
}

// The tessellation is written to the caller's object and the item keeps none. The call count and
// the last parameters are recorded even when the call fails, so after the first refusal the count
// is already 1.
TEST_F(ItemTest, BrepTessellationFromParametersCopiesTheAttachedShape) {
    JxCountedPtr<JxBrepModel> item(new JxBrepModel());
    JxTessParameters parameters;
    parameters.chordHeight = 0.25;
    parameters.flags = kJxTessWriterMark;
    parameters.option = 1;
    Jx3DTessData out;
    EXPECT_EQ(item->ComputeTessellation(parameters, out), -1); // no shape
    EXPECT_EQ(item->computeCount, 1);
    EXPECT_EQ(item->lastParameters.chordHeight, 0.25);
    EXPECT_EQ(item->lastParameters.flags, kJxTessWriterMark);
    EXPECT_EQ(item->lastOption, 1);

    item->shape.Reset(new Jx3DTessData());
    Jx3DTessData& shape = *item->shape;
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
        shape.coordinates.Add(f);
    // Each corner takes two indices, and these are offsets into the float array, not point
    // numbers: 0, 3 and 6 are the starts of the three points. One triangle therefore needs six
    // entries.
    for (std::uint32_t i : {0u, 0u, 3u, 3u, 6u, 6u})
        shape.triangleIndices.Add(i);
    shape.faces.SetCapacity(1);
    shape.faces.Add(JxTessFaceData());
    shape.faces[0].kind = kJxFaceKindTriangles;
    shape.faces[0].triangleCounts.Add(1);
    shape.value = 30.0f;

    EXPECT_EQ(item->ComputeTessellation(parameters, out), 0);
    EXPECT_EQ(item->computeCount, 2);
    EXPECT_EQ(out.coordinates.Count(), 9u);
    EXPECT_EQ(out.triangleIndices.Count(), 6u);
    ASSERT_EQ(out.faces.Count(), 1u);
    // One triangle in the face's counts gives three vertices.
    EXPECT_EQ(out.faces[0].CountVertices(), 3u);
    EXPECT_EQ(out.value, 30.0f);
    EXPECT_EQ(item->GetTessellation(), nullptr); // never kept
    // Only the item still refers to the shape, so the output holds copied data and no share in it.
    EXPECT_EQ(item->shape->referenceCount, 1);

    // The shape is still attached, so the -1 comes from the fault. The count rises to 3 all the
    // same, as a call is counted before it can fail.
    JxKernelFailNext(JxKernelFault::ComputeTessellation, 1);
    EXPECT_EQ(item->ComputeTessellation(parameters, out), -1);
    EXPECT_EQ(item->computeCount, 3);

    // This class has no tessellation from parameters and returns -1. The object lives on the
    // stack, so it must not be given to a holder that would delete it.
    JxPolyBrepModel poly;
    EXPECT_EQ(poly.ComputeTessellation(parameters, out), -1);
    poly.SetKind(1000030);
    EXPECT_EQ(poly.GetKind(), 1000030);
    EXPECT_FALSE(item->IsSolid());
    item->solid = true;
    EXPECT_TRUE(item->IsSolid());
}

// Copying the display parameters clones the lights instead of sharing them. Each clone must keep
// its derived class, or the fields that class adds would be lost; the casts further down rely on
// the ids compared in the loop.
TEST_F(ItemTest, LightsKeepTheirArgumentsAndCloneWithTheirClass) {
    JxSceneDisplayParameters parameters;
    auto spot = new JxSpotLight(0, 3, 6, 0.0, 0.0, -1.0, 0.4, 1.0);
    // The spot light's constructor takes colours, direction, cone angle and intensity only.
    // Position, attenuation and name are set afterwards, and the clone has to carry them too.
    spot->position[1] = 2.0;
    spot->attenuation[2] = 0.5;
    spot->SetName(u"spot");
    parameters.AddLight(spot);
    // The arguments are three colour indices, three position coordinates and three attenuation
    // factors, so 6.0 is position[2] and 0.01 is attenuation[2].
    parameters.AddLight(new JxPointLight(1, 2, 3, 4.0, 5.0, 6.0, 1.0, 0.1, 0.01));
    parameters.AddLight(new JxDirectionalLight(1, 2, 3, 0.0, 1.0, 0.0, 1.0));
    parameters.AddLight(new JxAmbientLight(7, 8, 9));

    JxSceneDisplayParameters copy(parameters);
    ASSERT_EQ(copy.lights.Count(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_NE(copy.lights[i].GetRaw(), parameters.lights[i].GetRaw());
        EXPECT_EQ(copy.lights[i]->GetClassId(), parameters.lights[i]->GetClassId());
    }
    const auto& s = static_cast<const JxSpotLight&>(*copy.lights[0]);
    EXPECT_EQ(s.ambientColor, 0);
    EXPECT_EQ(s.diffuseColor, 3);
    EXPECT_EQ(s.specularColor, 6);
    EXPECT_EQ(s.direction[2], -1.0);
    EXPECT_EQ(s.coneAngle, 0.4);
    EXPECT_EQ(s.intensity, 1.0);
    EXPECT_EQ(s.position[1], 2.0);
    EXPECT_EQ(s.attenuation[2], 0.5);
    EXPECT_EQ(std::u16string(s.GetName()), u"spot");
    const auto& p = static_cast<const JxPointLight&>(*copy.lights[1]);
    EXPECT_EQ(p.position[2], 6.0);
    EXPECT_EQ(p.attenuation[0], 1.0);
    EXPECT_EQ(p.attenuation[2], 0.01);
    const auto& d = static_cast<const JxDirectionalLight&>(*copy.lights[2]);
    EXPECT_EQ(d.direction[1], 1.0);
    EXPECT_EQ(d.intensity, 1.0);
    EXPECT_EQ(copy.lights[3]->specularColor, 9);
}

TEST_F(ItemTest, CameraKeepsItsValuesAndFlags) {
    // The first nine numbers fill position, look-at point and up vector in turn, so 5 is lookAt[1]
    // and 9 is up[2]. Six single values and two flags follow.
    JxCountedPtr<JxCamera> camera(
        new JxCamera(1, 2, 3, 4, 5, 6, 7, 8, 9, 1.0, 0.8, 1.5, 0.0, 24690.0, 1.0, true, false));
    EXPECT_EQ(camera->position[0], 1.0);
    EXPECT_EQ(camera->lookAt[1], 5.0);
    EXPECT_EQ(camera->up[2], 9.0);
    EXPECT_EQ(camera->firstValue, 1.0);
    EXPECT_EQ(camera->fieldOfView, 0.8);
    EXPECT_EQ(camera->aspectRatio, 1.5);
    EXPECT_EQ(camera->nearDistance, 0.0);
    EXPECT_EQ(camera->farDistance, 24690.0);
    EXPECT_EQ(camera->lastValue, 1.0);
    EXPECT_TRUE(camera->flags[0]);
    EXPECT_FALSE(camera->flags[1]);
}

} // namespace
