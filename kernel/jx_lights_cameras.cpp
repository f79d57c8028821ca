// The kernel's parts of the light classes and of cameras.
#include "host/jx_scene_display.h"

JxDirectionalLight::~JxDirectionalLight() {}
JxPointLight::~JxPointLight() {}
JxSpotLight::~JxSpotLight() {}
JxAmbientLight::~JxAmbientLight() {}

JxCamera::~JxCamera() {}
