// Scene display parameters: the lights and the camera of a display set-up on an occurrence.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_holders.h"
#include "host/jx_memory.h"
#include "host/jx_platform.h"

#include <cstdint>

#pragma GCC visibility push(default)

// The abstract base of the kernel's lights; colours are indices into the global colour table.
class JxLight : public JxPRCBase {
public:
    static constexpr int kClassId = 1001650;

    ~JxLight() override;

    int GetClassId() const override;
    bool IsA(int class_id) const override;
    const char* GetClassName() const override;

    // A copy from the kernel's allocator; throws JxuMallocException when it yields no storage.
    virtual JxLight* Clone() const = 0;

    std::int32_t ambientColor = -1;
    std::int32_t diffuseColor = -1;
    std::int32_t specularColor = -1;

protected:
    JxLight(std::int32_t ambient, std::int32_t diffuse, std::int32_t specular)
        : ambientColor(ambient), diffuseColor(diffuse), specularColor(specular) {}
    JxLight(const JxLight&) = default;
    JxLight& operator=(const JxLight&) = default;

    // Clone's body for a light class L.
    template <class L>
    static JxLight* CloneOf(const L& light) {
        L* copy = new L(light);
        if (copy == nullptr)
            throw JxuMallocException{sizeof(L)};
        return copy;
    }
};

class JxCamera;

class JxSceneDisplayParameters : public JxPRCBase {
public:
    static constexpr int kClassId = 1001641;

    JxSceneDisplayParameters() = default;
    // Every light is cloned, the camera shared, the name and the other members copied.
    JxSceneDisplayParameters(const JxSceneDisplayParameters& other);
    JxSceneDisplayParameters& operator=(const JxSceneDisplayParameters& other);
    ~JxSceneDisplayParameters() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxSceneDisplayParameters"; }

    // Takes ownership of light (owner mark -1), also when adding it throws. A null light, or one owned or
    // referenced elsewhere, throws JxStrongAssertFailed and is not taken.
    void AddLight(JxLight* light);

    std::uint8_t flag = 0;
    std::uint8_t flagExtra = 0;
    JxObjectArray<JxOwnedPtr<JxLight>> lights;
    JxCountedPtr<JxCamera> camera;
    std::int64_t value64 = 0;
    JxTArray<JxgPlane*> planes;
    // Two 16-bit style indices; 0xFFFF names none.
    std::uint16_t styleIndices[2] = {0xFFFF, 0xFFFF};
    JxTArray<std::uint16_t> shortValues;
    JxTArray<std::uint32_t> intValues;
};

#pragma GCC visibility pop
