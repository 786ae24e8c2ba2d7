#include "vehicle/car.h"

#include "graphics/vertexshaders.h"

#include <cstring>

#include "state/gamehooks.h"
#include "vehicle/carsound.h"
#include "core/detmath.h"
#include "graphics/meshobject.h"
#include "graphics/madetextures.h"
#include "vehicle/carsetup.h"
#include "world/path.h"

Car::Car() {
  InitBase(1, 1, nullptr);
  mass = 1200.0f;
  friction = 0.5f;
  namedOptions = new NamedOption[1]();
  partList = new KeyedPointList;
  engine.SetDefaults();
  sound = CarSound::Create();
  // The race state starts as its fields' defaults; ResetRaceState sets the
  // start state when a race begins.
  LightsOff();
}

Car::~Car() { Release(); }

void Car::Release() {
  RafCloseHook(this);   // a recorded lap is finished, never left open
  CarSound::Destroy(sound);
  sound = nullptr;
  ReleaseTextures();
  FreeDriverAnimationsHook(this);
  delete lighting;
  lighting = nullptr;
  // The engine meshes belong to the mesh registry, which frees them.
  solidMesh = alphaMesh = nullptr;
  for (CarLight& light : lights) light.mesh = nullptr;
  if (plateSlot >= 0 && plateTable == PlateTableResets) ReleasePlateHandle(plateSlot);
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
  delete blendedNode;
  blendedNode = nullptr;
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

void Car::ReleaseTextures() {
  // The car's own textures come with the skins; the light records hold none
  // until then.
  for (CarLight& light : lights) light.material = nullptr;
}

void ClearTextureSlots(Car* car) {
  for (CarLight& light : car->lights) light.material = nullptr;
  car->bodyModel = nullptr;
}

float Car::Heading() const {
  return (float)DetAtan2(-(double)orientation.m[1], (double)orientation.m[4]);
}
