#include "vehicle/car.h"
#include "graphics/vertexshaders.h"

#include <cstring>

#include "core/detmath.h"
#include "graphics/meshobject.h"
#include "graphics/madetextures.h"
#include "vehicle/carsetup.h"
#include "world/path.h"

namespace {
constexpr float PI_4 = 0.785398163f;
}  // namespace

Car::Car() {
  InitBase(1, 1, nullptr);
  mass = 1200.0f;
  friction = 0.5f;
  namedOptions = new NamedOption[1]();
  partList = new KeyedPointList;
  engine.SetDefaults();
  // The race state starts as its fields' defaults; ResetRaceState sets the
  // start state when a race begins.
  LightsOff();
}

Car::~Car() { Release(); }

void Car::Release() {
  ReleaseTextures();
  FreeDriverAnimations();
  delete lighting;
  lighting = nullptr;
  // The engine meshes belong to the mesh registry, which frees them.
  solidMesh = alphaMesh = nullptr;
  for (CarLight& light : lights) light.mesh = nullptr;
  if (plateSlot >= 0) ReleasePlateHandle(plateSlot);
  plateSlot = -1;
  delete[] savedContactPositions;
  savedContactPositions = nullptr;
  savedContactCount = 0;
  bodyModel = nullptr;
  for (MeshObject*& node : renderNodes) {
    if (node) node->DestroyTree();
    delete node;
    node = nullptr;
  }
  FreePoints();
  if (spokeModel) {
    FreeObjectModel(spokeModel);
    delete spokeModel;
    spokeModel = nullptr;
  }
  delete partList;
  partList = nullptr;
  delete[] massPoints;
  massPoints = nullptr;
  massPointCount = 0;
  delete[] massLinks;
  massLinks = nullptr;
  massLinkCount = 0;
  follower.Reset();
  delete[] wheels;
  wheels = nullptr;
  wheelCount = 0;
  for (AxlePart& axle : axleParts) axle.leftWheel = axle.rightWheel = nullptr;
  if (currentSetup && builtInSetups && currentSetup >= &builtInSetups[0].Setup &&
      currentSetup <= &builtInSetups[builtInSetupCount - 1].Setup)
    currentSetup = nullptr;
  delete[] builtInSetups;
  builtInSetups = nullptr;
  builtInSetupCount = 0;
  if (currentColours && colourSchemes && currentColours >= colourSchemes &&
      currentColours < colourSchemes + colourSchemeCount)
    currentColours = nullptr;
  delete[] colourSchemes;
  colourSchemes = nullptr;
  colourSchemeCount = 0;
  delete[] namedOptions;
  namedOptions = nullptr;
  namedOptionCount = 0;
  for (MeshObject*& spokes : spokeMeshes) {
    if (spokes) spokes->DestroyTree();
    delete spokes;
    spokes = nullptr;
  }
}

void Car::ClearStatusText() {
  memset(statusText, 0, sizeof statusText);
  memset(statusExtra, 0, sizeof statusExtra);
}

void Car::LightsOff() { lightStates[0] = lightStates[1] = 255; }

void Car::FlagAxleWheels(int axleIndex) {
  // Marks the axle's wheels for the packet handlers: their damage came from
  // the network.
  for (int i = 0; i < wheelCount; ++i)
    if (wheels[i].axle == axleIndex) wheels[i].integrateSuspension |= 0x100;
}

void Car::ClearWrongWay() {
  wrongWayCount = 0;
  memset(wrongWayRecord, 0, sizeof wrongWayRecord);
}

void Car::ReleaseTextures() {
  // The car's own textures come with the skins; the light records hold none
  // until then.
  for (CarLight& light : lights) light.material = nullptr;
}

void ClearTextureSlots(Car* car) {
  for (CarLight& light : car->lights) light.material = nullptr;
  car->bodyModel = nullptr;
}

int Car::CanBeReplaced() const { return pitWorkStage == 0 && speed < 2.0f; }

void Car::Repair() {
  damageEvents = 0;
  impactCount = 0;
  engine.Repair();
  RestoreUndamagedMesh();
  for (int i = 0; i < wheelCount; ++i) {
    wheels[i].ResetDamage();
    const AxlePart& axle = axleParts[wheels[i].axle == 1 ? 1 : 0];
    wheels[i].InitTyre(axle, remote);
  }
}

void Car::KeepInsidePath(const PathNode& node) {
  float w = halfWidth;
  if (lateral < node.leftLimit + w || lateral > node.rightLimit - w) {
    float lo = node.leftEdge + w, hi = node.rightEdge - w;
    lateral = lateral < lo ? lo : lateral > hi ? hi : lateral;
    position.x = FixedAdd(node.position.x, MetresToFixed(lateral * node.direction[1]));
    position.y = FixedAdd(node.position.y, MetresToFixed(-(lateral * node.direction[0])));
    position.z = node.position.z;
  }
  float heading = (float)DetAtan2(-node.direction[0], node.direction[1]);
  float skew = 0.0f;
  if (lateral >= 0.0f) {
    if (lateral <= node.rightEdge) {
      if (node.rightEdge > 0.0f) skew = (lateral / node.rightEdge) * PI_4;
    } else if (node.rightLimit > node.rightEdge) {
      skew = ((lateral - node.rightEdge) / (node.rightLimit - node.rightEdge) + 1.0f) * PI_4;
    }
  } else {
    if (lateral >= node.leftEdge) {
      if (node.leftEdge < 0.0f) skew = -(lateral / node.leftEdge) * PI_4;
    } else if (node.leftLimit < node.leftEdge) {
      skew = -((lateral - node.leftEdge) / (node.leftLimit - node.leftEdge) + 1.0f) * PI_4;
    }
  }
  ResetAtPosition(heading + skew, 1, 1);
  engine.ResetState();
}

void Car::AddPenaltySeconds(int seconds) { penaltyTime += seconds * 100; }

void Car::AddNearbyObject(TrackObject* object) {
  if (nearbyCount < MAX_NEARBY_OBJECTS) nearby[nearbyCount++] = object;
}

float Car::Heading() const {
  return (float)DetAtan2(-(double)orientation.m[1], (double)orientation.m[4]);
}
