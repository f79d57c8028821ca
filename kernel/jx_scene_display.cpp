// The kernel's parts of lights and scene display parameters: lights are cloned with the parameters.
#include "host/jx_scene_display.h"

#include <utility>

JxLight::~JxLight() {}

int JxLight::GetClassId() const {
    return kClassId;
}
bool JxLight::IsA(int class_id) const {
    return class_id == kClassId || JxPRCBase::IsA(class_id);
}
const char* JxLight::GetClassName() const {
    return "JxLight";
}

namespace {

// Clones every light of from into clones, an empty array; on failure clones frees what it got.
void CloneLights(const JxObjectArray<JxOwnedPtr<JxLight>>& from, JxObjectArray<JxOwnedPtr<JxLight>>& clones) {
    if (from.Count() == 0)
        return;
    clones.SetCapacity(from.Count());
    for (std::uint32_t i = 0; i < from.Count(); ++i) {
        JxOwnedPtr<JxLight> clone;
        clone.Assign(from[i]->Clone());
        if (clone.IsNull())
            ThrowStrongAssertFailed(); // Clone gives an object or throws
        clones.Add(std::move(clone));
    }
}

} // namespace

JxSceneDisplayParameters::JxSceneDisplayParameters(const JxSceneDisplayParameters& other)
    : JxPRCBase(other), flag(other.flag), flagExtra(other.flagExtra), camera(other.camera),
      value64(other.value64), planes(other.planes), shortValues(other.shortValues),
      intValues(other.intValues) {
    styleIndices[0] = other.styleIndices[0];
    styleIndices[1] = other.styleIndices[1];
    JxObjectArray<JxOwnedPtr<JxLight>> clones;
    CloneLights(other.lights, clones);
    lights.Swap(clones);
}

JxSceneDisplayParameters& JxSceneDisplayParameters::operator=(const JxSceneDisplayParameters& other) {
    if (this == &other)
        return *this;
    // The lights first: a failed clone leaves the parameters as they were.
    JxObjectArray<JxOwnedPtr<JxLight>> clones;
    CloneLights(other.lights, clones);
    JxPRCBase::operator=(other);
    flag = other.flag;
    flagExtra = other.flagExtra;
    lights.Swap(clones);
    camera = other.camera;
    value64 = other.value64;
    planes = other.planes;
    styleIndices[0] = other.styleIndices[0];
    styleIndices[1] = other.styleIndices[1];
    shortValues = other.shortValues;
    intValues = other.intValues;
    return *this;
}

JxSceneDisplayParameters::~JxSceneDisplayParameters() {}

void JxSceneDisplayParameters::AddLight(JxLight* light) {
    if (light == nullptr || light->referenceCount != 0)
        ThrowStrongAssertFailed();
    JxOwnedPtr<JxLight> owner;
    owner.Assign(light);
    lights.Add(std::move(owner));
}
