// What a car looks like: its body model, collision hull and render nodes,
// its axle parts' meshes and wheel spokes, and the player's options that the
// car takes with it. The skins, lights, driver and helmet come with the car
// drawing work; here is what the build and the mass model need.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "graphics/meshobject.h"
#include "graphics/physicshull.h"
#include "vehicle/car.h"
#include "vehicle/carsetup.h"

namespace {
constexpr uint32_t ALL_PARTS = 0xFFFFFFFFu;
}  // namespace

void Car::LoadSkin(ObjectNode* bodyObject) {
  delete[] savedContactPositions;
  savedContactPositions = nullptr;
  savedContactCount = 0;
  bodyModel = bodyObject;
  if (currentSetup && currentSetup->ConfigOption >= namedOptionCount) currentSetup->ConfigOption = 0;
  ReleaseTextures();
  FreePoints();
  if (!bodyModel) return;
  BuildPhysicsHull(bodyModel, this, 1.0f, ALL_PARTS);
  ComputeExtents();
  if (pointCount > 0) {
    savedContactPositions = new Vec3[pointCount];
    savedContactCount = pointCount;
    for (int i = 0; i < pointCount; ++i) savedContactPositions[i] = points[i].local;
  }
  BuildRenderNodes();
}

void Car::BuildRenderNodes() {
  for (MeshObject*& node : renderNodes) {
    if (node) node->DestroyTree();
    delete node;
    node = nullptr;
  }
  if (!bodyModel) return;
  // The named option in use says which parts the model shows; an option
  // past the named ones counts as the first.
  uint32_t shown = ALL_PARTS;
  if (namedOptionCount > 0 && namedOptions) {
    int option = currentSetup ? currentSetup->ConfigOption : 0;
    if (option >= namedOptionCount) option = 0;
    shown = (uint32_t)namedOptions[option].value;
  }
  if (mirrored) ObjectModel::FlipTaggedTriangles(bodyModel);
  ObjectModel::BindMaterials(bodyModel, 0, 0, plateSlot < 0 ? 0 : plateSlot / 4, shown);
  // One render node for each of the model's levels of detail.
  int levels = bodyModel->lodCount < CAR_MODEL_PARTS ? bodyModel->lodCount : CAR_MODEL_PARTS;
  for (int lod = 0; lod < levels; ++lod) {
    MeshObject* node = new MeshObject;
    ObjectModel::BuildMeshObjects(bodyModel, node, nullptr, nullptr, lod, 1, 0, nullptr, nullptr, 65536, 65536, shown,
                                  (uint32_t)extraValue);
    node->PruneEmptyChildren();
    node->localFrame = IdentityFrame;
    renderNodes[lod] = node;
  }
  if (mirrored) ObjectModel::FlipTaggedTriangles(bodyModel);
}

void Car::BuildParts() {
  for (AxlePart& axle : axleParts)
    axle.BuildTyre(axle.wheelOffset, 0, partList, 1, carClass == 0 ? 1 : 0);
  BuildSpokes();
}

void Car::BuildSpokes() {
  // The body model's spoke material: the last surface named "M2spoke", else
  // the first.
  const ModelSurface* spokeSurface = nullptr;
  if (bodyModel && bodyModel->surfaces.count > 0) {
    spokeSurface = &bodyModel->surfaces[0];
    for (uint32_t i = 0; i < bodyModel->surfaces.count; ++i)
      if (strncasecmp(bodyModel->surfaces[i].name, "M2spoke", 16) == 0) spokeSurface = &bodyModel->surfaces[i];
  }
  for (int a = 0; a < 2; ++a) {
    if (spokeMeshes[a]) spokeMeshes[a]->DestroyTree();
    delete spokeMeshes[a];
    spokeMeshes[a] = nullptr;
    if (!spokeModel) continue;
    if (spokeSurface)
      for (uint32_t i = 0; i < spokeModel->surfaces.count; ++i) spokeModel->surfaces[i].handle = spokeSurface->handle;
    Fixed scaleX = 65536, scaleYZ = 65536;
    const AxlePart &first = axleParts[0], &second = axleParts[1];
    if (a == 0 && !(definitionFlags & DEFINITION_SHARED_AXLE_GEOMETRY) && second.tyreRadius > 0.0f &&
        second.tyreWidth > 0.0f) {
      scaleX = MetresToFixed(first.tyreWidth / second.tyreWidth);
      scaleYZ = MetresToFixed(first.tyreRadius / second.tyreRadius);
    }
    MeshObject* mesh = new MeshObject;
    ObjectModel::BuildMeshObjects(spokeModel, mesh, nullptr, nullptr, 0, 1, 0, nullptr, nullptr, scaleX, scaleYZ,
                                  ALL_PARTS, ALL_PARTS);
    if (spokeCount > 1) mesh->RepeatAroundAxis(spokeCount);
    spokeMeshes[a] = mesh;
  }
}

void Car::UpdateSteeringFactors() {
  float x = dryMass > 0.0f ? sqrtf(1000.0f / dryMass) : 1.0f;
  steeringFactor = x;
  steeringStiffness = 20000.0f / x;
  steeringDamping = 200.0f / x;
}

void Car::ApplyPlayerOptions(uint32_t playerFlags) {
  autoCut = playerFlags & 0x0002;
  autoBlip = playerFlags & 0x0004;
  autoGears = playerFlags & 0x0008;
  autoClutch = playerFlags & 0x0200;
  brakeAid = playerFlags & 0x0040;
  tractionAid = playerFlags & 0x0080;
  UpdateSteeringFactors();
}
