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

// Colour indices, a direction and an intensity.
class JxDirectionalLight : public JxLight {
public:
    static constexpr int kClassId = 1001651;

    JxDirectionalLight(std::int32_t ambient, std::int32_t diffuse, std::int32_t specular, double x, double y,
                       double z, double light_intensity)
        : JxLight(ambient, diffuse, specular), direction{x, y, z}, intensity(light_intensity) {}
    JxDirectionalLight(const JxDirectionalLight&) = default;
    ~JxDirectionalLight() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxLight::IsA(class_id); }
    const char* GetClassName() const override { return "JxDirectionalLight"; }
    JxLight* Clone() const override { return CloneOf(*this); }

    double direction[3];
    double intensity;
};

// Colour indices, a position and the constant, linear and quadratic attenuation.
class JxPointLight : public JxLight {
public:
    static constexpr int kClassId = 1001652;

    JxPointLight(std::int32_t ambient, std::int32_t diffuse, std::int32_t specular, double x, double y,
                 double z, double constant, double linear, double quadratic)
        : JxLight(ambient, diffuse, specular), position{x, y, z}, attenuation{constant, linear, quadratic} {}
    JxPointLight(const JxPointLight&) = default;
    ~JxPointLight() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxLight::IsA(class_id); }
    const char* GetClassName() const override { return "JxPointLight"; }
    JxLight* Clone() const override { return CloneOf(*this); }

    double position[3];
    double attenuation[3];
};

// Colour indices, a direction, a cone angle (radians) and an intensity; the position and the constant,
// linear and quadratic attenuation are set after construction.
class JxSpotLight : public JxLight {
public:
    static constexpr int kClassId = 1001653;

    JxSpotLight(std::int32_t ambient, std::int32_t diffuse, std::int32_t specular, double x, double y,
                double z, double cone_angle, double light_intensity)
        : JxLight(ambient, diffuse, specular), direction{x, y, z}, coneAngle(cone_angle),
          intensity(light_intensity) {}
    JxSpotLight(const JxSpotLight&) = default;
    ~JxSpotLight() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxLight::IsA(class_id); }
    const char* GetClassName() const override { return "JxSpotLight"; }
    JxLight* Clone() const override { return CloneOf(*this); }

    double direction[3];
    double coneAngle;
    double intensity;
    double position[3] = {0.0, 0.0, 0.0};
    double attenuation[3] = {0.0, 0.0, 0.0};
};

// Colour indices only.
class JxAmbientLight : public JxLight {
public:
    static constexpr int kClassId = 1001654;

    JxAmbientLight(std::int32_t ambient, std::int32_t diffuse, std::int32_t specular)
        : JxLight(ambient, diffuse, specular) {}
    JxAmbientLight(const JxAmbientLight&) = default;
    ~JxAmbientLight() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxLight::IsA(class_id); }
    const char* GetClassName() const override { return "JxAmbientLight"; }
    JxLight* Clone() const override { return CloneOf(*this); }
};

// A viewpoint: position, look-at point and up vector, then six values and two flags kept as given
// (the reader passes 1.0, the horizontal field of view, the aspect ratio, 0.0, 24690.0, 1.0, false, false).
class JxCamera : public JxPRCBase {
public:
    static constexpr int kClassId = 1001660;

    JxCamera(double px, double py, double pz, double lx, double ly, double lz, double ux, double uy,
             double uz, double first_value, double field_of_view, double aspect_ratio, double near_distance,
             double far_distance, double last_value, bool first_flag, bool second_flag)
        : position{px, py, pz}, lookAt{lx, ly, lz}, up{ux, uy, uz}, firstValue(first_value),
          fieldOfView(field_of_view), aspectRatio(aspect_ratio), nearDistance(near_distance),
          farDistance(far_distance), lastValue(last_value), flags{first_flag, second_flag} {}
    JxCamera(const JxCamera&) = delete;
    JxCamera& operator=(const JxCamera&) = delete;
    ~JxCamera() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxCamera"; }

    double position[3];
    double lookAt[3];
    double up[3];
    double firstValue;
    double fieldOfView;
    double aspectRatio;
    double nearDistance;
    double farDistance;
    double lastValue;
    bool flags[2];
};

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
