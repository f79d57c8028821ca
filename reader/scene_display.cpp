// The scene's lights and cameras as display parameters of the root occurrence, with their default style.
#include "reader/scene_display.h"

#include "host/jx_global_data.h"
#include "host/jx_styles.h"
#include "reader/ai_name.h"
#include "reader/reader_colors.h"

#include <cstdint>

namespace {

// The fixed arguments of the kernel's lights and cameras; their meaning is the kernel's.
constexpr double kLightIntensity = 1.0;
constexpr double kCameraFirstValue = 1.0;
// The near and far values handed to the kernel are these constants; ConvertCamera does not read
// the clip planes that an aiCamera carries.
constexpr double kCameraNear = 0.0;
constexpr double kCameraFar = 24690.0;
constexpr double kCameraLastValue = 1.0;

constexpr float kDefaultLineWidth = 0.1f;
// Bits 0 to 3 of a style's flag byte: sidedness, all clear for two-sided.
constexpr std::uint8_t kSidednessBits[4] = {0x4, 0x2, 0x1, 0x8};

// The kernel's allocator gives null when it has no room.
template <class L, class... Args>
std::unique_ptr<JxLight> MakeLight(Args... args) {
    // The unique_ptr owns the light from the moment it exists, so a later throw in ConvertLight
    // frees it.
    std::unique_ptr<JxLight> light(new L(args...));
    if (light == nullptr)
        throw JxuMallocException{sizeof(L)};
    return light;
}

// Returns the index that AddColor writes through its second argument; index starts at -1 so that
// it is never read uninitialised.
std::int32_t AddLightColor(const aiColor3D& color) {
    const float rgb[3] = {color.r, color.g, color.b};
    std::int32_t index = -1;
    AddColor(rgb, index);
    return index;
}

// Registers the line pattern first, because the style stores the pattern's index, then the style
// itself. Returns the style's index in the global table, which MakeSceneDisplay puts into its
// camera records.
std::uint16_t AddDefaultStyle() {
    std::int32_t pattern = -1;
    AddDefaultLinePattern(pattern);
    JxCategory1LineStyle style;
    style.SetColorIndex(-1);
    style.SetLinePatternIndex(pattern);
    style.width = kDefaultLineWidth;
    style.SetTransparencyDefined(false);
    // Together the four masks cover 0x0F, so the upper half of the byte survives: flags of 0xF5
    // become 0xF0.
    for (std::uint8_t bit : kSidednessBits)
        style.flags = static_cast<std::uint8_t>(style.flags & ~bit);
    return gJxGlobalData->AddLineStyle(style, 0);
}

} // namespace

// Builds the light in a local and moves it to out only once it is complete and named, so whatever
// out held before is destroyed at the very end. The three colours enter the global table before
// the type is looked at, so every type of light adds them.
int ConvertLight(const aiLight& light, std::unique_ptr<JxLight>& out) {
    // The colour table receives diffuse, ambient, specular; the constructors take ambient first.
    std::int32_t diffuse = AddLightColor(light.mColorDiffuse);
    std::int32_t ambient = AddLightColor(light.mColorAmbient);
    std::int32_t specular = AddLightColor(light.mColorSpecular);

    const aiVector3D& position = light.mPosition;
    const aiVector3D& direction = light.mDirection;
    double constant = light.mAttenuationConstant;
    double linear = light.mAttenuationLinear;
    double quadratic = light.mAttenuationQuadratic;
    std::unique_ptr<JxLight> made;
    switch (light.mType) {
    case aiLightSource_DIRECTIONAL:
        // A directional light has no place in space, so the position and the attenuation factors
        // are not used here.
        made = MakeLight<JxDirectionalLight>(ambient, diffuse, specular, double{direction.x},
                                             double{direction.y}, double{direction.z}, kLightIntensity);
        break;
    case aiLightSource_POINT:
        made = MakeLight<JxPointLight>(ambient, diffuse, specular, double{position.x}, double{position.y},
                                       double{position.z}, constant, linear, quadratic);
        break;
    case aiLightSource_SPOT: {
        // The angles are added as floats, then widened.
        double cone = double(light.mAngleInnerCone + light.mAngleOuterCone) * 0.5;
        made = MakeLight<JxSpotLight>(ambient, diffuse, specular, double{direction.x}, double{direction.y},
                                      double{direction.z}, cone, kLightIntensity);
        // The cast holds because the line above has just made a JxSpotLight. The constructor call
        // passes only direction, cone and intensity, so position and attenuation are written into
        // the members afterwards.
        auto& spot = static_cast<JxSpotLight&>(*made);
        spot.position[0] = position.x;
        spot.position[1] = position.y;
        spot.position[2] = position.z;
        spot.attenuation[0] = constant;
        spot.attenuation[1] = linear;
        spot.attenuation[2] = quadratic;
        break;
    }
    default: // undefined, ambient and area lights
        // Only the colours reach the kernel for these types; position, direction and attenuation
        // are dropped.
        made = MakeLight<JxAmbientLight>(ambient, diffuse, specular);
        break;
    }
    made->SetName(SharedNameOf(light.mName));
    out = std::move(made);
    return 0;
}

JxCountedPtr<JxCamera> ConvertCamera(const aiCamera* camera) {
    if (camera == nullptr)
        return JxCountedPtr<JxCamera>();
    const aiVector3D& p = camera->mPosition;
    const aiVector3D& l = camera->mLookAt;
    const aiVector3D& u = camera->mUp;
    // Position, look-at and up vector are passed on unchanged, as are the field of view and the
    // aspect, without any check of their values.
    JxCountedPtr<JxCamera> made(new JxCamera(p.x, p.y, p.z, l.x, l.y, l.z, u.x, u.y, u.z, kCameraFirstValue,
                                             camera->mHorizontalFOV, camera->mAspect, kCameraNear, kCameraFar,
                                             kCameraLastValue, false, false));
    made->SetName(SharedNameOf(camera->mName));
    return made;
}

void ConvertLights(const aiScene& scene, JxSceneDisplayParameters& parameters) {
    if (scene.mLights == nullptr)
        return;
    for (unsigned i = 0; i < scene.mNumLights; ++i) {
        // A null entry is skipped, so parameters can end up with fewer lights than mNumLights.
        if (scene.mLights[i] == nullptr)
            continue;
        std::unique_ptr<JxLight> light;
        ConvertLight(*scene.mLights[i], light);
        // The unique_ptr gives up ownership here; passing get() instead would leave parameters
        // with a pointer that is deleted at the end of this iteration.
        parameters.AddLight(light.release());
    }
}

int MakeSceneDisplay(const aiScene& scene, JxProductOccurrence& root) {
    std::uint16_t default_style = AddDefaultStyle();

    // A null camera array counts as no cameras whatever mNumCameras says, which leads to the
    // record with the lights alone below.
    unsigned camera_count = scene.mCameras != nullptr ? scene.mNumCameras : 0;
    if (camera_count != 0) {
        root.displayParameters.SetCapacity(camera_count);
        for (unsigned i = 0; i < camera_count; ++i) {
            JxSceneDisplayParameters parameters;
            parameters.flag = 1;
            parameters.styleIndices[0] = default_style;
            parameters.styleIndices[1] = default_style;
            // The lights go into the first record only, so they are not repeated for each view:
            // three cameras and two lights give three records, the first with both lights.
            if (i == 0)
                ConvertLights(scene, parameters);
            // A null camera entry still gets its record, with a null camera in it. For the first
            // entry this matters, since that record carries the lights.
            parameters.camera = ConvertCamera(scene.mCameras[i]);
            root.AddSceneDisplayParameters(parameters, true);
        }
        return 0;
    }

    // Without cameras exactly one record is added, even when the scene has no lights either. Its
    // flag and style indices keep the values that the constructor gave them.
    root.displayParameters.SetCapacity(1);
    JxSceneDisplayParameters parameters;
    ConvertLights(scene, parameters);
    root.displayParameters.Add(parameters);
    return 0;
}
