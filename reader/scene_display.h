// The scene's lights and cameras as display parameters of the root occurrence, with their default style.
#pragma once

#include "host/jx_holders.h"
#include "host/jx_product.h"
#include "host/jx_scene_display.h"

#include <assimp/camera.h>
#include <assimp/light.h>
#include <assimp/scene.h>

#include <memory>

// Adds the default display style, then one display-parameter record per camera (the first also holding the
// lights, each naming that style), or one record with the lights alone when the scene has no camera.
// Returns 0.
int MakeSceneDisplay(const aiScene& scene, JxProductOccurrence& root);

// Converts every light of the scene and hands it to parameters.
void ConvertLights(const aiScene& scene, JxSceneDisplayParameters& parameters);

// A kernel light of the light's type (area and undefined lights become ambient ones) with its colours in
// the global colour table, in light; positions and directions as Assimp gives them. Returns 0.
int ConvertLight(const aiLight& light, std::unique_ptr<JxLight>& out);

// A kernel camera, or null for a null camera.
[[nodiscard]] JxCountedPtr<JxCamera> ConvertCamera(const aiCamera* camera);
