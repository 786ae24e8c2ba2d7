/*
 * Fills a Car from its definition block and fetches the player's own setup and colours from disk.
 * LoadCar finds the block by name, opens it as a memory stream and passes it to ReadCarDefinition,
 * which reads the fields strictly in stored order, so one read too many or too few shifts
 * everything after it. Counts that size an array go through ReadCount first. A setup or colour
 * index of -1 stands for the caller's custom data, and LoadCarSettings and LoadCarColours turn it
 * into 0 when they have none to give. A failed load can leave the car partly filled.
 */
#include "vehicle/carloader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "graphics/carcolours.h"
#include "graphics/madetextures.h"
#include "vehicle/car.h"
#include "vehicle/carsetup.h"

namespace {

// The most spokes a wheel's model is repeated into: a count beyond it is a
// damaged definition, not a wheel.
constexpr int32_t MAX_SPOKES = 64;

Vec3 ReadVec3(DataFile* s) {
  // Separate statements fix the reading order as x, y, z; as arguments of one function call the
  // three reads could run in any order.
  Vec3 v;
  v.x = s->ReadFloat();
  v.y = s->ReadFloat();
  v.z = s->ReadFloat();
  return v;
}

// A count of records of recordBytes each that the stream can still hold;
// -1 for a negative count or one beyond the stream's end.
int32_t ReadCount(DataFile* s, int recordBytes) {
  int32_t n = s->ReadInt();
  if (s->overran || n < 0) return -1;
  long left = s->Remaining();
  // With 100 bytes left and records of 20, a count of 5 passes and 6 gives -1, before anything is
  // allocated. A negative Remaining skips this test.
  if (left >= 0 && recordBytes > 0 && (long)n > left / recordBytes) return -1;
  return n;
}

// One length serves all of a car's shift timers. UpdateSwitches and UpdateThrottleAndBrake count
// it down by dt, so a clutch with 0.15 of 0.3 left is half in.
float ClassShiftTime(int carClass) {
  switch (carClass) {
    case 1: case 2: case 3: return 0.3f;
    case 5: return 0.2f;
    default: return 0.1f;
  }
}

}  // namespace

// Only the lit colour comes from the stream; offColour, which SetLamp uses for a dark lamp, is not
// set here.
void ReadLightColour(CarLight* light, DataFile* stream) { ReadColour(&light->onColour, stream); }

int ReadCarPointLists(Car* car, DataFile* stream, int version) {
  (void)version;
  // Both lists are emptied before the first read, so a failure part-way leaves pointers and counts
  // that agree.
  delete[] car->massPoints;
  car->massPoints = nullptr;
  car->massPointCount = 0;
  delete[] car->massLinks;
  car->massLinks = nullptr;
  car->massLinkCount = 0;
  int32_t n = ReadCount(stream, 20);
  if (n < 0) return 0;
  // An empty list still gets one element, so the pointer is not null while the count is 0.
  car->massPoints = new MassPoint[n > 0 ? n : 1]();
  car->massPointCount = n;
  for (int i = 0; i < n; ++i) car->massPoints[i].Read(stream);
  n = ReadCount(stream, 12);
  if (n < 0) return 0;
  car->massLinks = new MassLink[n > 0 ? n : 1]();
  car->massLinkCount = n;
  for (int i = 0; i < n; ++i) car->massLinks[i].Read(stream);
  return stream->overran ? 0 : 1;
}

int ReadCarDefinition(Car* car, DataFile* s, int version, const char* carName, uint32_t optionFlags,
                      int driverFigure, int setupIndex, CarSetup* customSetup, int colourIndex,
                      CarColours* customColours, uint32_t skinTime, const char* numberPlate, int headerOnly) {
  (void)carName;
  if (!headerOnly) {
    // Clearing first keeps the tail of a longer earlier plate out. At most 8 characters are taken,
    // and a null numberPlate gives an empty plate.
    memset(car->numberPlate, 0, sizeof car->numberPlate);
    for (int i = 0; numberPlate && i < 8 && numberPlate[i]; ++i) car->numberPlate[i] = numberPlate[i];
    car->plateSlot = GetPlateHandle(car->numberPlate);
    car->plateTable = PlateTableResets;
    // Holds the flag's own bit, not necessarily 1, so test it against zero only.
    car->mirrored = (int)(optionFlags & LOAD_MIRRORED);
    car->driverFigure = driverFigure;
  }

  // Fields 1 to 10: what a list of the car's setups and options needs.
  car->definitionFlags = s->ReadUInt();
  car->carClass = s->ReadInt();
  if (car->carClass < 0 || car->carClass > 11) return 0;
  int32_t n = ReadCount(s, 12);
  if (n < 0) return 0;
  // The car holds four view points; further ones are read past.
  car->viewPointCount = n < CAR_VIEW_POINTS ? n : CAR_VIEW_POINTS;
  // The loop runs over the stored count, not the kept one, so that the stream ends up at
  // driveType.
  for (int i = 0; i < n; ++i) {
    Vec3 v = ReadVec3(s);
    if (i < CAR_VIEW_POINTS) car->viewPoints[i] = v;
  }
  car->driveType = s->ReadInt();
  car->shellDensity = s->ReadFloat();
  if (!car->engine.ReadBlock(s, version)) return 0;

  n = ReadCount(s, (int)sizeof(NamedSetup));
  // Every fallback takes entry 0: a definition without a setup cannot load.
  if (n <= 0) return 0;
  delete[] car->builtInSetups;
  car->builtInSetups = new NamedSetup[n]();
  car->builtInSetupCount = n;
  for (int i = 0; i < n; ++i)
    if (!ReadNamedSetup(&car->builtInSetups[i], s, version)) return 0;

  n = ReadCount(s, (int)sizeof(CarColours));
  if (n <= 0) return 0;
  delete[] car->colourSchemes;
  car->colourSchemes = new CarColours[n]();
  car->colourSchemeCount = n;
  for (int i = 0; i < n; ++i) ReadCarColours(&car->colourSchemes[i], s);

  // The value is in the stream only when the flag is set; -1 marks its absence.
  car->extraValue = (car->definitionFlags & DEFINITION_EXTRA_VALUE) ? s->ReadInt() : -1;
  n = ReadCount(s, 16);
  if (n < 0) return 0;
  delete[] car->namedOptions;
  car->namedOptions = new NamedOption[n > 0 ? n : 1]();
  car->namedOptionCount = n;
  for (int i = 0; i < n; ++i) {
    s->ReadText(car->namedOptions[i].name, 12);
    car->namedOptions[i].value = s->ReadInt();
  }
  if (s->overran) return 0;
  // A header-only read ends here with the setups, colours and options filled; it neither chooses a
  // current setup nor builds the car.
  if (headerOnly) return 1;

  // Fields 11 to 20: masses, seats and the driving values.
  car->enginePosition = ReadVec3(s);
  car->driverPosition = ReadVec3(s);
  car->rearSeatPosition = (car->definitionFlags & DEFINITION_REAR_SEATS) ? ReadVec3(s) : Vec3{0, 0, 0};
  car->fuelTankPosition = ReadVec3(s);
  car->ballastPosition = ReadVec3(s);
  car->ballastMass = s->ReadFloat();
  car->spareWheelPosition = ReadVec3(s);
  car->spareWheelAngle = s->ReadFloat();
  car->steeringWheelTurn = s->ReadFloat();
  car->steeringWheelAngleB = s->ReadFloat();
  car->steeringWheelAngleA = s->ReadFloat();
  car->wheelbaseCorrection = (car->definitionFlags & DEFINITION_WHEELBASE_CORRECTION) ? s->ReadFloat() : 0.0f;
  // Without the flag nothing is stored in the stream and fuelCapacity keeps its earlier value.
  if (car->definitionFlags & DEFINITION_FUEL_CAPACITY) car->fuelCapacity = s->ReadFloat();
  for (float& t : car->shiftTimes) t = s->ReadFloat();
  // The stored times were read only to move the stream on; the class's time replaces each of them.
  for (float& t : car->shiftTimes) t = ClassShiftTime(car->carClass);
  car->tractionControl = s->ReadInt();
  if (car->tractionControl != 0) {
    car->tractionFactor = s->ReadFloat();
    car->tractionSpeed = s->ReadFloat();
  }
  // Three stored integers are read and dropped to keep the stream in step.
  for (int i = 0; i < 3; ++i) s->ReadInt();
  // A car with a central seat is never mirrored.
  if (fabsf(car->driverPosition.x) < 0.2f) car->mirrored = 0;

  s->ReadText(car->carCode, 4);
  car->carCode[3] = 0;
  char path[64];
  // The code names an optional engine file: "abc" gives data\eng\abc.eng. It is loaded after the
  // definition's own engine block has been read.
  snprintf(path, sizeof path, "data\\eng\\%s.eng", car->carCode);
  if (FileExists(path)) LoadEngineFile(&car->engine, path);
  // Four bytes take the terminator along. The prefix is set before the spoke model and the part
  // list are read below.
  memcpy(ModelTexturePrefix, car->carCode, 4);

  car->gearCount = s->ReadInt();
  car->reverseRatio = s->ReadFloat();
  s->ReadText(car->animationCode, 8);
  for (int i = 0; i < 8; ++i) ReadLightColour(&car->lights[i], s);
  car->liveCounters[0] = car->liveCounters[1] = 0;
  for (CarLight& light : car->lights) light.onColour.flags |= 1;
  if (s->overran) return 0;

  // The setup and colour scheme in use.
  if (setupIndex == -1 && customSetup) {
    // Only the pointer is kept, so the caller's setup must outlive the car's use of it. The same
    // goes for customColours below.
    car->currentSetup = customSetup;
  } else if (setupIndex >= 0 && setupIndex < car->builtInSetupCount) {
    car->currentSetup = &car->builtInSetups[setupIndex].Setup;
  } else {
    car->currentSetup = &car->builtInSetups[0].Setup;
    AddErrorMessage("Using default settings");
    setupIndex = 0;
  }
  // Stored after the fallback, so -1 here means that a custom setup is in use; -1 without one has
  // become 0.
  car->setupIndex = setupIndex;
  car->skinTime = skinTime;
  if (colourIndex == -1 && customColours) {
    car->currentColours = customColours;
  } else if (colourIndex >= 0 && colourIndex < car->colourSchemeCount) {
    car->currentColours = &car->colourSchemes[colourIndex];
  } else {
    car->currentColours = &car->colourSchemes[0];
    AddErrorMessage("Using default colour config");
    colourIndex = 0;
  }
  car->colourIndex = colourIndex;

  s->ReadText(car->bodyCode, 4);
  car->bodyCode[3] = 0;
  car->LoadSkin(FindBodyObject(car->bodyCode));
  if (!ReadCarPointLists(car, s, version)) return 0;

  n = ReadCount(s, 12);
  if (n < 0) return 0;
  delete[] car->wheels;
  // Unlike the point lists, no wheels means a null pointer, so wheelCount must be checked first.
  car->wheels = n > 0 ? new Wheel[n] : nullptr;
  car->wheelCount = n;
  for (int i = 0; i < n; ++i) car->wheels[i].ReadDefinition(s);
  car->axleParts[0].ReadDefinition(s);
  car->axleParts[1].ReadDefinition(s);
  car->spokeCount = s->ReadInt();
  if (s->overran || car->spokeCount < 0 || car->spokeCount > MAX_SPOKES) return 0;
  // The node is reused on a reload: its old model is freed before Clear resets it, while a first
  // load allocates it.
  if (car->spokeModel) FreeObjectModel(car->spokeModel);
  else car->spokeModel = new ObjectNode;
  ObjectNode::Clear(car->spokeModel);
  if (!ReadObjectNode(car->spokeModel, s, version, 0, 0)) return 0;
  if (!car->partList->Read(s, version)) return 0;
  for (AeroElement& element : car->aero) {
    element.definitionLift = s->ReadFloat();
    element.definitionDrag = s->ReadFloat();
    element.coefficientA = s->ReadFloat();
  }
  if (s->overran) return 0;

  // Building waits until the whole definition has been read without an overrun, and the car is
  // then placed at the origin.
  car->Build(0);
  car->position = {0, 0, 0};
  car->ResetAtPosition(0.0f, 0, 0);
  return 1;
}

int LoadCar(Car* car, const char* carName, uint32_t optionFlags, int driverFigure, int setupIndex,
            CarSetup* customSetup, int colourIndex, CarColours* customColours, uint32_t skinTime,
            const char* numberPlate, int headerOnly, const char* helmetName, int32_t helmetValue) {
  int type = FindCarByName(carName);
  if (type < 0) return 0;
  const uint8_t* block = nullptr;
  uint32_t size = 0;
  GetCarDefinitionBlock(type, &block, &size);
  if (!block || size < 8) return 0;
  DataFile stream;
  int headerByte = 0, version = 0;
  if (!stream.OpenMemory(block, &headerByte, &version, size)) return 0;
  car->helmetValue = helmetValue;
  memset(car->helmetName, 0, sizeof car->helmetName);
  // The name was cleared just above and at most 15 characters are copied, so a shorter name leaves
  // nothing of the last one.
  if (helmetName) strncpy(car->helmetName, helmetName, 15);
  int ok = ReadCarDefinition(car, &stream, version, carName, optionFlags, driverFigure, setupIndex, customSetup,
                             colourIndex, customColours, skinTime, numberPlate, headerOnly);
  // Reached whether or not the definition was read, so an opened stream is closed on both paths.
  stream.Close();
  return ok;
}

void LoadCarSettings(CarSetup* setup) {
  // A built-in setup is chosen, or there is no car to name a file after. Index 3 stays 3, while -1
  // without a car becomes 0; either way the custom setup is zeroed.
  if (Config.setupIndex != -1 || SelectedCar[0] == 0) {
    if (Config.setupIndex == -1) Config.setupIndex = 0;
    memset(Config.setupName, 0, sizeof Config.setupName);
    memset((void*)setup, 0, sizeof *setup);
    return;
  }
  // The extra byte guarantees a terminator even if all 16 characters of the stored name are in
  // use.
  char name[17] = {};
  memcpy(name, Config.setupName, 16);
  char path[96];
  snprintf(path, sizeof path, "data\\settings\\%s_%s.set", SelectedCar, name);
  if (!setup->Load(path)) {
    AddErrorMessage("Could not load settings - using default");
    Config.setupIndex = 0;
    memset(Config.setupName, 0, sizeof Config.setupName);
    memset((void*)setup, 0, sizeof *setup);
  }
}

// Follows LoadCarSettings step by step for the colours, but also reports the outcome: 1 only when
// a custom file was read, leaving the index at -1, and 0 when the colours were zeroed.
int LoadCarColours(CarColours* colours) {
  if (Config.coloursIndex != -1 || SelectedCar[0] == 0) {
    if (Config.coloursIndex == -1) Config.coloursIndex = 0;
    memset(Config.coloursName, 0, sizeof Config.coloursName);
    memset((void*)colours, 0, sizeof *colours);
    return 0;
  }
  char name[17] = {};
  memcpy(name, Config.coloursName, 16);
  char path[96];
  snprintf(path, sizeof path, "data\\settings\\%s_%s.col", SelectedCar, name);
  if (!ReadCarColoursFile(colours, path)) {
    AddErrorMessage("Could not load colours - using default");
    Config.coloursIndex = 0;
    memset(Config.coloursName, 0, sizeof Config.coloursName);
    memset((void*)colours, 0, sizeof *colours);
    return 0;
  }
  return 1;
}
