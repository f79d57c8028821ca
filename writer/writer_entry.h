// The writers' exported entry points and the write driver behind them.
#pragma once

#include "host/jx_model_file.h"
#include "host/jx_platform.h"
#include "host/jx_writer_data.h"

struct aiScene;

// A new empty scene in *out: 0, or -1 (nothing allocated) when it cannot be made.
[[nodiscard]] int NewEmptyScene(aiScene** out);
// Destroys and frees a scene; null is ignored.
void DeleteScene(aiScene* scene);

// Writes model in the format of the code (FormatObj, FormatFbx, FormatGltf) to the writer data's output
// path: 0 or, for glTF, the scene build's result; StatusCannotCreateScene, StatusNotModelFileWriterData or
// StatusWriteFailed. '\' in the output path separates. Names the model file cannot carry (a texture folder
// that RefuseTextureFolder refuses, an OBJ file name with a line break) are refused before the scene build,
// so before any texture file is written. Refusals before the scene build report through the callbacks
// installed before it. A write whose result is not 0 removes the texture files and folders it made itself
// (not those it found holding its pictures already).
[[nodiscard]] int WriteModelFile(JxModelFile& model, JxWriterData& writer_data, int format_code);

extern "C" {
JX_EXPORT int JxModelFileWriterObj(JxModelFile& model, JxWriterData& writer_data);
JX_EXPORT int JxModelFileWriterFbx(JxModelFile& model, JxWriterData& writer_data);
JX_EXPORT int JxModelFileWriterGltf(JxModelFile& model, JxWriterData& writer_data);
}

// The kernel entity kinds that have a per-entity writer entry Jx<Entity>Writer<Fbx|Gltf|Obj> each; all of
// them decline with StatusNotSupported.
// clang-format off
#define JX_WRITER_ENTITIES(X) \
    X(Block) X(BooleanOperand) X(BooleanResult) X(BrepModel) \
    X(BrepPrimitive) X(CartesianTransformation3d) X(Chamfer) X(ClosePrimitive) \
    X(CoordinateSystem) X(CsgBooleanOperand) X(Curve) X(DirectTransformationPrimitive) \
    X(Direction) X(Draft) X(Feature) X(FeatureBasedEntity) \
    X(Fillet) X(FromUntil) X(GeneralTransformation3d) X(GeometricSet) \
    X(HalfSpaceSolidAgreed) X(HalfSpaceSolidWithPoint) X(Hollow) X(HollowCylinder) \
    X(HollowSphere) X(ImportedSolid) X(MarkupArrow) X(MarkupBalloon) \
    X(MarkupCoordinate) X(MarkupDatum) X(MarkupDimension) X(MarkupFastener) \
    X(MarkupGdt) X(MarkupGraphics) X(MarkupGraphicsWithTexts) X(MarkupLineWelding) \
    X(MarkupLocator) X(MarkupMeasurementPoint) X(MarkupNoa) X(MarkupRichText) \
    X(MarkupRichTextGraphics) X(MarkupRoughness) X(MarkupSpotWelding) X(MarkupSymbol) \
    X(MarkupTable) X(MarkupText) X(MirrorTransformationPrimitive) X(NewPureFace) \
    X(NotSupportedPrimitive) X(OffsetPrimitive) X(OldCompositeCurve) X(OldPolyLine) \
    X(OldSurface) X(PartDefinition) X(Pipe) X(Plane) \
    X(Point) X(PointSet) X(PolyBrepModel) X(PolyWire) \
    X(PrimitiveWithFeatureType) X(ProductDefinition) X(ProductOccurrence) X(ProductRelationship) \
    X(ProjectionPrimitive) X(PureFace) X(RepresentationItem) X(RgbColors) \
    X(RightCircularCone) X(RightCircularCylinder) X(Set) X(Sgen) \
    X(SolidOfLinearExtrusion) X(SolidOfRevolution) X(SolidReplica) X(Sphere) \
    X(Step) X(Sweep) X(Thickness) X(Torus) \
    X(Transformation3d) X(TransformationPrimitive) X(TruncatedPrism) X(Vvol)
// clang-format on
