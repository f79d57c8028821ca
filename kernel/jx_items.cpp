// The kernel's parts of representation items: tessellations they accept, colours, tessellation from
// parameters.
#include "host/jx_items.h"

#include "host/jx_global_data.h"
#include "kernel/jx_kernel_internal.h"

namespace {

// Holds a tessellation of class_id in place of the item's one; -1 for null, another class or the fault.
int AcceptTessellation(JxRepresentationItem& item, const JxCountedPtr<JxBaseTessData>& tessellation,
                       int class_id) {
    // Asked first, so a call that would be refused anyway still counts against the armed fault.
    if (JxKernelTakeFault(JxKernelFault::SetTessellation))
        return -1;
    // Null is ruled out before IsA is called. On a refusal the item keeps the tessellation it had.
    if (tessellation.IsNull() || !tessellation->IsA(class_id))
        return -1;
    item.tessellation = tessellation;
    return 0;
}

} // namespace

JxRepresentationItem::~JxRepresentationItem() {
    // The item owns its graphics record; deleting a null one does nothing.
    delete graphics;
}

int JxRepresentationItem::SetTessellation(const JxCountedPtr<JxBaseTessData>&) {
    // The base refuses every tessellation; item types that accept one override this and name the
    // class they take.
    return -1;
}

void JxRepresentationItem::SetColor(const JxRgbColor& color, bool& first_flag, bool& second_flag) {
    // The index is the position of the colour's first float, as AddColor returns it. Each call
    // adds a new colour, even when the item already has one.
    colorIndex = gJxGlobalData->AddColor(color);
    colorFlags[0] = first_flag;
    colorFlags[1] = second_flag;
}

int JxRepresentationItem::ComputeTessellation(const JxTessParameters&, Jx3DTessData&) {
    return -1;
}

JxBrepModel::~JxBrepModel() {}

int JxBrepModel::SetTessellation(const JxCountedPtr<JxBaseTessData>& new_tessellation) {
    return AcceptTessellation(*this, new_tessellation, Jx3DTessData::kClassId);
}

int JxBrepModel::ComputeTessellation(const JxTessParameters& parameters, Jx3DTessData& out) {
    // The call and its parameters are recorded before anything can fail, so failed calls are
    // counted too.
    ++computeCount;
    lastParameters = parameters;
    lastOption = parameters.option;
    // The fault is tested before the shape, so it is used up even when there is no shape.
    if (JxKernelTakeFault(JxKernelFault::ComputeTessellation) || shape.IsNull())
        return -1;
    const Jx3DTessData& from = *shape;
    // Copies field by field from the stored shape, which stays unchanged. A failed call returns
    // before this point and leaves out untouched.
    out.coordinates = from.coordinates;
    out.flags = from.flags;
    out.normals = from.normals;
    out.textureCoordinates = from.textureCoordinates;
    out.firstIndices = from.firstIndices;
    out.triangleIndices = from.triangleIndices;
    out.faces = from.faces;
    out.value16 = from.value16;
    out.value = from.value;
    return 0;
}

JxPolyBrepModel::~JxPolyBrepModel() {}

int JxPolyBrepModel::SetTessellation(const JxCountedPtr<JxBaseTessData>& new_tessellation) {
    return AcceptTessellation(*this, new_tessellation, Jx3DTessData::kClassId);
}

JxPolyWire::~JxPolyWire() {}

int JxPolyWire::SetTessellation(const JxCountedPtr<JxBaseTessData>& new_tessellation) {
    // Asks for the wire class, where the two brep types ask for Jx3DTessData.
    return AcceptTessellation(*this, new_tessellation, Jx3DWireTessData::kClassId);
}

JxPointSet::JxPointSet(const JxObjectArray<double[3]>& point_list) : points(point_list) {}

JxPointSet::~JxPointSet() {}
