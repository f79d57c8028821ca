// The kernel's parts of the common object bases: named objects, steps, physics.
#include "host/jx_base_objects.h"

JxPRCAllBase::~JxPRCAllBase() {}

// The name is copied as text through Get and Set in the body, after the base part and both values
// are initialised.
JxPRCBase::JxPRCBase(const JxPRCBase& other)
    : JxPRCAllBase(other), value64(other.value64), value32(other.value32) {
    name.Set(other.name.Get());
}

JxPRCBase& JxPRCBase::operator=(const JxPRCBase& other) {
    // Skips self-assignment, so name.Set is not handed the text of the very string it is about to
    // replace.
    if (this != &other) {
        JxPRCAllBase::operator=(other);
        name.Set(other.name.Get());
        value64 = other.value64;
        value32 = other.value32;
    }
    return *this;
}

JxPRCBase::~JxPRCBase() {}

JxStep::~JxStep() {}

int JxStep::GetClassId() const {
    return kClassId;
}
bool JxStep::IsA(int class_id) const {
    // The base call is qualified on purpose: a plain IsA would dispatch back to this override and
    // recurse.
    return class_id == kClassId || JxMemoryManageableObject::IsA(class_id);
}
const char16_t* JxStep::GetName() const {
    return stepName.Get();
}
void JxStep::SetName(const JxSharedWString& new_name) {
    stepName.Set(new_name.Text());
}
void JxStep::SetName(const char16_t* new_name) {
    stepName.Set(new_name);
}
const char* JxStep::GetClassName() const {
    return "JxStep";
}

JxPhysics::~JxPhysics() {}
