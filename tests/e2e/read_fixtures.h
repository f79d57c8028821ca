// Small model files in each read format, written by the tests: hand-written OBJ and MTL, and Collada, 3DS
// and text FBX files written by Assimp's exporters from one hand-built scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TReadFixtures {
    std::string obj;      // two triangles with texture positions, material "wood" mapping wood.png
    std::string png;      // wood.png beside it
    std::string crlf_obj; // CRLF lines naming its library "mtllib:scene.mtl", whose material is Kd 1 0 0
    std::string dae;
    std::string three_ds;
    std::string fbx;     // text, version 7500 (the newest text version read)
    std::string old_fbx; // text, version 6100
};

// Writes the fixtures into the folder dir, which exists; throws std::runtime_error when a file cannot be
// written or an exporter fails.
TReadFixtures WriteReadFixtures(const std::string& dir);

// The OBJ fixture under names from an old Latin-1 archive, in dir's sub-folder "d\xE9": "caf\xE9.obj" names
// "caf\xE9.mtl", whose CRLF lines map "\xE9t\xE9.png" with trailing blanks, beside the file without them.
// Returns the model's path.
std::string WriteLatin1NamedObj(const std::string& dir);

// The bytes of wood.png.
const std::vector<std::uint8_t>& FixturePng();

// Writes bytes to path as they are; throws std::runtime_error when it cannot.
void WriteFixtureFile(const std::string& path, const std::string& bytes);
