// The car: the physics object of kind 1 that a driver slot owns. It carries
// its car definition's data, the setup and colour scheme in use, its engine,
// its two axle parts (0 rear, 1 front), its wheels, its model and its race
// state. LoadCar (carloader.cpp) fills a freshly constructed car from its
// definition; Car::Build (carbuild.cpp) turns the definition and the current
// setup into the drivable car and runs again after every setup change; the
// mass model is massmodel.cpp and the drivetrain drivetrain.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/carcolours.h"
#include "graphics/objectmodel.h"
#include "graphics/pointlist.h"
#include "vehicle/axlepart.h"
#include "vehicle/engine.h"
#include "vehicle/helmetskin.h"
#include "vehicle/physicsobject.h"
#include "vehicle/wheel.h"
#include "world/pathfollower.h"

struct CarSetup;
struct CarSound;
struct DataFile;
struct DriverSlot;
struct FigureAnim;
struct PoseSet;
struct NamedSetup;
struct PathNode;
class MeshObject;
class EngineMesh;
class LightingSetup;
struct ColourSlot;
struct Material;

constexpr int MAX_NEARBY_OBJECTS = 16;
constexpr int CAR_VIEW_POINTS = 4;
constexpr int CAR_LIGHTS = 12;
constexpr int CAR_MODEL_PARTS = 4;
constexpr float ONE_ATMOSPHERE = 101325.0f;   // Pa
constexpr int CONTROL_WORDS = 17;
constexpr int MAX_IMPACTS = 16;

// The words of a car's control record (axis values 0 to 65535).
enum ControlWords {
  CONTROL_STEER = 0,        // 32768 straight ahead
  CONTROL_THROTTLE = 1,
  CONTROL_BRAKE = 2,
  CONTROL_SHIFT_UP = 3,     // non-zero while pressed
  CONTROL_SHIFT_DOWN = 4,
  CONTROL_IGNITION = 5,     // toggles: acted on once, then cleared
  CONTROL_REPLACE = 6,
  CONTROL_HEADLIGHTS = 7,
  CONTROL_AUTO_GEARS = 8,
  CONTROL_HORN = 9,
  CONTROL_FLASH = 10,
  CONTROL_CLUTCH = 11,
  CONTROL_HANDBRAKE = 12,
  CONTROL_INDICATORS = 13,  // 1 off, 2 first side, 3 second side, 4 both
  CONTROL_GEAR = 14,        // 255 sequential shifting, else the gear to select
  CONTROL_LOOK = 15,
  CONTROL_PIT_LIMITER = 16,
};

// The car's lights by number.
enum CarLightNumbers {
  LIGHT_BRAKE = 0,
  LIGHT_HEAD = 1,
  LIGHT_TAIL = 2,
  LIGHT_INDICATOR_FIRST = 3,
  LIGHT_INDICATOR_SECOND = 4,
  LIGHT_REAR_FOG = 5,
  LIGHT_FRONT_FOG = 6,
  LIGHT_REVERSING = 7,
};

// The shift timers: clutch re-engagement, up-shift throttle cut, down-shift
// throttle blip.
enum ShiftTimers { TIMER_CLUTCH = 0, TIMER_CUT = 1, TIMER_BLIP = 2 };

enum DefinitionFlagBits {
  DEFINITION_SPARE_WHEEL = 0x4,          // the spare wheel is in the mass model
  DEFINITION_SPARE_DRAWN = 0x8,
  DEFINITION_SHARED_AXLE_GEOMETRY = 0x10,// the rear axle part takes the front's geometry
  DEFINITION_ENGINE_ALONG_X = 0x40,
  DEFINITION_ENGINE_POSITIVE = 0x80,
  DEFINITION_FRONT_PASSENGER = 0x100,    // a front passenger seat beside an off-centre driver
  DEFINITION_BODY_POINTS = 0x200,        // derived from the chassis links
  DEFINITION_REAR_SEATS = 0x400,         // the stream carries the rear seat position
  DEFINITION_SECOND_AXLE_ENDS = 0x800,   // derived
  DEFINITION_FIRST_AXLE_ENDS = 0x1000,   // derived
  DEFINITION_WING_LIFT_ON_WHEELS = 0x2000,
  DEFINITION_WHEELBASE_CORRECTION = 0x4000,
  DEFINITION_NO_FRONT_ANTIROLL = 0x8000,
  DEFINITION_NO_REAR_ANTIROLL = 0x10000,
  DEFINITION_EXTRA_VALUE = 0x40000,
  DEFINITION_FUEL_CAPACITY = 0x80000,
  DEFINITION_ONE_DAMPER = 0x100000,      // bump damping is half the rebound damping
  DEFINITION_OPEN_DIFFS = 0x200000,
  DEFINITION_ONE_LOCKING = 0x400000,     // the coast locking follows the power locking
  DEFINITION_OPEN_ROOF_DRAG = 0x800000,
};

// Aerodynamic element flags.
enum AeroFlags {
  AERO_PRESENT = 0x1,
  AERO_LIFT_ON_FRONT = 0x2,
  AERO_LIFT_ON_REAR = 0x4,
};

// One of a car's four aerodynamic elements: rear wing, front wing,
// undertray, body.
struct AeroElement {
  uint32_t flags = 0;            // AERO_...
  float definitionLift = 0.0f;   // lift coefficient of the definition (downforce negative)
  float definitionDrag = 0.0f;
  float coefficientA = 0.0f;     // the drag when the air does not come from the front
  float coefficientB = 0.0f;     // the lift in use
  float coefficientC = 0.0f;     // the drag in use
  Vec3 position = {0, 0, 0};     // m, local
  Vec3 force[2] = {};            // the driving step's: on the body, and the part on the wheels
};

// One stored body impact: the contact point hit, the strength 1 to 255 and
// the direction packed into a little-endian word (x bits 11-15, y 6-10,
// z 1-5). Also the body of packet 57.
struct CarImpact {
  uint8_t point;
  uint8_t strength;
  uint8_t direction[2];
};

// A chassis point of the mass model; 20 bytes in the definition.
struct MassPoint {
  FixedVector position;
  float radius;         // the build's: the thickest link that meets here
  uint16_t flags;       // bit 0: a flagged link meets here
  uint8_t kind;         // 1, 2, 3: a suspension reference point
  uint8_t spare;
  void Read(DataFile* stream);
};

// A chassis link between two points (or a special code -1 to -6); 12 bytes
// in the definition.
struct MassLink {
  int16_t first, second;
  float density;        // kg/m, 0.5 to 40
  float radius;         // the build's
  float mass;           // kg, by the mass model
  uint32_t flags;
  void Read(DataFile* stream);
  void SetDensity(float value);
};

// A box of the mass model.
struct MassBox {
  float mass;
  Vec3 centre;          // local
  Vec3 halfSize;
  void Set(float boxMass, Vec3 boxCentre, Vec3 boxHalfSize);
};

// The car's named option: the face groups the model shows with it.
struct NamedOption {
  char name[12];
  int32_t value;
};

// One of the 12 light records.
struct CarLight {
  uint8_t on = 0, type = 0, textured = 0, side = 0;
  Colour offColour = {}, onColour = {};
  ColourSlot* materials[4] = {};  // the model's colour slots that show the lamp
  Material* material = nullptr;
  EngineMesh* mesh = nullptr;
};

// The colour numbers 0-3 the garage's car uses, body [0] and wheels [1], in
// order of first use; 255 for none.
extern uint8_t ColourSlots[2][4];

class Car : public PhysicsObject {
 public:
  Car();
  ~Car() override;
  int TypeId() override { return PHYSICS_CAR; }
  // The step preparation: the base's, the wheels' probes, the air and the
  // wake this car leaves (clears the wake sums the list gathers).
  void CollideWithTrack(float dt) override;
  void CollideWithShape(TrackObject* shape, int flagAbove, int flagSide, int flagOtherSide) override;
  void CollideWithObject(PhysicsObject* other, const FixedVector& direction) override;
  void CollideWithGroundPlane() override;
  void UpdateContacts() override;
  // The driving step (carstep.cpp).
  void Integrate(float dt, float gravity) override;
  void ApplyDisplacement() override;

  // Stores an impact record: appended below 16, else it replaces the first
  // weakest when stronger. 1 when stored; a point index past the contact
  // points is refused.
  int AddImpact(const CarImpact& impact);
  // The blue and yellow flag checks of the step (a local car with a slot).
  void UpdateFlagWarnings(DriverSlot* slot);

  // Controls, gearbox, steering and lights (carcontrols.cpp).
  float SteeringTarget(uint16_t word) const;
  // turnAngle: the angle the body turns by in this sub-step, whose sine and
  // cosine are then worked out with the steering's (0: none).
  void UpdateSteering(float h, float turnAngle = 0.0f);
  void SetSteeringToTarget();
  void SetLamp(int light, int on);
  void UpdateIndicatorsAndRatio();
  void SelectGear();
  // Clutch, handbrake and switches; 0 when the car is parked (the step stops).
  int UpdateSwitches(float dt);
  void UpdateThrottleAndBrake(float dt);
  void UpdateControlBudget();
  // 1 while the car waits for the start (lights not at go, or an own-start
  // layout before its start step).
  int IsHeld() const;

  // Driving aids (drivingaids.cpp).
  void ApplyAutoShift();
  void ApplyDrivingAids(float slipFactor, float* brakeValue, float* throttleValue, int brakeAidOn, int tractionAidOn);

  // Progress helpers (carprogress.cpp).
  int UpdateSlowFlag();
  DriverSlot* FindDriverSlot();
  float SlowSpeedThreshold() const;
  bool FewWheelsOffTrack() const;
  void UpdateTrackProgress(float dt);
  // The 52-byte wheel-state record.
  void PackWheelState(uint8_t* record, int id) const;

  // The whole build from the definition and the current setup; keepDerived
  // 0 (a full build) also derives the chassis flags and the mass properties.
  void Build(int keepDerived);
  // Frees everything the car owns; the caller then deletes it.
  void Release();
  void SplitBrakeBalance();
  // One sub-step of the drivetrain (simple 0), or the simple physics' step.
  void UpdateDrivetrain(float h, int simple, float gravity);

  // The mass model.
  void ComputeMassProperties(int pass);
  void ApplyMassProperties();
  void AddMassBox(const MassBox& box, int pass);
  void AddMassRod(const FixedVector& a, const FixedVector& b, MassLink* link, int pass);
  void AddSeat(float x, float y, float z, float halfWidth, MassBox* box, int pass);
  void AddPerson(float x, float y, float z, MassBox* box, int pass);
  void BuildSpokes();

  // The appearance (carappearance.cpp).
  void LoadSkin(ObjectNode* bodyObject);
  // 1 when the car must show its default skin instead of the chosen one.
  int SkinNeedsDefault() const;
  void BuildModelInstance(int useDefaultSkin, int keepHelmet);
  void BuildRenderNodes();
  void BuildStaticMeshes();
  static void AddLightTriangles(EngineMesh* mesh, MeshObject* part, int textured, ColourSlot* const materials[4],
                                uint32_t colour, int side);
  void ApplySkinNames(int useDefaultSkin);
  void ApplyColourMaterials();
  void ApplyPartColourMaterials();
  void MapPlateSurfaces();
  void SetUpLights(int build);
  static void SetUpLight(CarLight* light, ObjectNode* model, int build, const char* const names[4], int type,
                         int side);
  void ReloadAppearance(int keepHelmet);
  // Fills ColourSlots with the colour numbers the car's model uses ("M1" to
  // "M4"), body and wheels, in order of first use; -1 without a car.
  static int FindColourMaterials(const Car* car);
  void ReleaseSkin(int freeCopies);
  void RequestSkinFiles(int skipSkin);
  void SetDriverFigure(int figure);
  void SetHelmetName(const char* name, int32_t value);
  void ApplyHelmet();
  void RefreshEnvironmentMap();
  void BuildParts();
  void UpdateAxleParts(int detail);
  void FindWheelNodes();
  void ClearWheelNodes();
  void Freeze();
  void Unfreeze();

  // The drawing (scene/cardraw.cpp). mode 0 plain, 1 the camera sits in
  // this car, 2 seen from outside, 3 a second inside view; distanceOut gets
  // the camera distance.
  void Draw(int mode, Fixed* distanceOut);
  // The pending transparent body instance and name label.
  void FlushDraw(int blend);
  void BuildViewFrame(FixedFrame* out);
  void DrawWheels(const FixedFrame& frame, Fixed lodDistance);
  void DrawBodyPoints(int all);
  // The skin name in use (the colour scheme's) and the default skin's, zero-ended.
  void SkinName(char out[17]) const;
  void DefaultSkinName(char out[17]) const;
  // The render nodes' vertex positions, normals and triangles saved as built
  // (undamaged), and put back from those copies.
  void SaveUndamagedModel();
  void RestoreUndamagedModel();
  void UpdateSteeringFactors();
  // The player's option bits (0x2, 0x4, 0x8, 0x200, 0x40, 0x80).
  void ApplyPlayerOptions(uint32_t playerFlags);

  // Race state and placement.
  void ResetRaceState();
  void RestoreUndamagedMesh();
  // 1 when no pit work is under way and the car is slower than 2 m/s.
  int CanBeReplaced() const;
  // Removes all damage and renews the tyres worn to the limit (percent; 0
  // renews every tyre).
  void Repair(int tyreLimit = 0);
  // Places the car at its present x and y facing the heading (radians),
  // at rest, its wheels at clearance above the ground.
  void ResetAtPosition(float heading, int keepTyres, int probeMode);
  // Puts the car back on the road at the node.
  void KeepInsidePath(const PathNode& node);
  void AddPenaltySeconds(int seconds);
  void ClearNearbyObjects() { nearbyCount = 0; }
  void AddNearbyObject(TrackObject* object);
  // The heading of the car's forward (local y) axis in radians.
  float Heading() const;
  // Which passenger seats the car has (flags 0 or 1).
  void PassengerSeats(int* front, int* rear) const;
  // The laden car's weight plus its downforce at its estimated top speed, N.
  float StaticLoad() const;

  // Small state operations.
  void ClearStatusText();
  void LightsOff();
  void FlagAxleWheels(int axleIndex);
  void ClearWrongWay();
  void ReleaseTextures();

  // From the car definition.
  uint32_t definitionFlags = 0;   // DEFINITION_...
  int carClass = 0;               // 0..11, into the class table
  int viewPointCount = 1;
  Vec3 viewPoints[CAR_VIEW_POINTS] = {{0, 0, 0.8f}, {0, 0, 0.8f}, {0, 0, 0.8f}, {0, 0, 0.8f}};
  int32_t driveType = 3;          // 0 none, 1 rear, 2 front, 3 both
  float shellDensity = 0.0f;      // kg/m^2
  int builtInSetupCount = 0;
  NamedSetup* builtInSetups = nullptr;  // owned
  int colourSchemeCount = 0;
  CarColours* colourSchemes = nullptr;  // owned
  int32_t extraValue = -1;        // face groups built with the face flag 0x2000
  int namedOptionCount = 1;
  NamedOption* namedOptions = nullptr;  // owned
  Vec3 enginePosition = {0, 1.5f, 0};
  Vec3 driverPosition = {0, 0, 0};  // local
  Vec3 rearSeatPosition = {0, 0, 0};
  Vec3 fuelTankPosition = {0, 0, 0};
  Vec3 ballastPosition = {0, 0, 0};
  float ballastMass = 0.0f;
  Vec3 spareWheelPosition = {0, 0, 0};
  float spareWheelAngle = 0.0f;
  float steeringWheelTurn = 0.0f;
  float steeringWheelAngleB = 0.0f;
  float steeringWheelAngleA = 0.0f;
  float wheelbaseCorrection = 0.0f;
  float fuelCapacity = 0.0f;      // litres
  float shiftTimes[3] = {0.6f, 0.6f, 0.2f};  // clutch, up-shift cut, down-shift blip (s)
  int32_t tractionControl = 0;
  float tractionFactor = 0.05f;
  float tractionSpeed = 10.0f;
  char carCode[4] = {};
  int32_t gearCount = 7;          // reverse and neutral included
  float reverseRatio = 0.0f;
  char animationCode[8] = {};
  CarLight lights[CAR_LIGHTS];
  char bodyCode[4] = {};
  int massPointCount = 0;
  MassPoint* massPoints = nullptr;    // owned
  int massLinkCount = 0;
  MassLink* massLinks = nullptr;      // owned
  int wheelCount = 0;
  Wheel* wheels = nullptr;            // owned
  AxlePart axleParts[2];              // rear, front
  int32_t spokeCount = 0;
  ObjectNode* spokeModel = nullptr;   // owned
  KeyedPointList* partList = nullptr; // owned
  AeroElement aero[4];

  // Choices.
  int setupIndex = 0;
  CarSetup* currentSetup = nullptr;
  int colourIndex = 0;
  CarColours* currentColours = nullptr;
  uint32_t skinTime = 0;
  char numberPlate[8] = {};
  int plateSlot = -1;
  uint32_t plateTable = 0;             // PlateTableResets when the slot was taken
  char helmetName[16] = {};
  int32_t helmetValue = 0;
  int driverFigure = -1;
  int mirrored = 0;

  // Drivetrain values of the build.
  float gearRatios[8] = {};       // reverse, neutral, first to sixth
  float finalDrive = 0.0f;
  float drivetrainEfficiency = 1.0f;
  float driveFactors[2] = {1.0f, 1.0f};   // rear, front
  float frontTorqueSplit = 0.0f;
  int drivenWheelCount = 0;
  float wheelbase = 0.0f;         // m
  float axlePositions[2] = {0, 0};// rear, front, along the car
  float topSpeed = 0.0f;          // m/s, estimated, at most 200
  float steeringInertia = 1.0f;
  float steeringDamping = 1.0f;
  float steeringStiffness = 1.0f;
  float steeringFactor = 1.0f;
  float aeroSums[4] = {};         // coefficient c, coefficient b, definition drag, definition lift
  Vec3 engineAxis = {0, -1, 0};   // the crank's rotation axis, local
  int openRoof = 0;
  int fixedRear = 0;
  float outputShaftSpeed = 0.0f;  // rad/s
  float steeringTorque = 0.0f;    // of the sub-step
  float steeringTorqueSum = 0.0f; // over the step
  int gear = 1;                   // 0 reverse, 1 neutral, 2.. forward
  int targetGear = 1;
  float steeringAngle = 0.0f;     // rad
  int turningDirection = 0;       // 0 straight, 1 and 2 the two ways
  float turningRadius = 0.0f;     // m
  float brake = 0.0f, handbrake = 0.0f;  // 0..1
  float fuel = 0.0f;              // litres
  // Options of the player (set by ApplyPlayerOptions).
  uint32_t autoCut = 0, autoBlip = 0, autoGears = 0, autoClutch = 0, brakeAid = 0, tractionAid = 0;
  // Live values.
  float liveBrakeBalance = 0.0f;
  float liveAntiRoll[2] = {0, 0};
  int32_t liveCounters[2] = {0, 0};

  // The mass model's results.
  float dryMass = 0.0f;
  Vec3 dryCentreOfMass = {0, 0, 0};
  FloatMatrix dryInertia = {};    // about the local origin
  float sprungMass = 0.0f;
  Vec3 sprungCentreOfMass = {0, 0, 0};   // with the fuel
  Vec3 drySprungCentre = {0, 0, 0};
  Vec3 massMoment = {0, 0, 0};
  Vec3 tankHalfSize = {0, 0, 0};
  float chassisMass = 0.0f, shellMass = 0.0f, occupantMass = 0.0f, seatMass = 0.0f;
  float wheelsMass = 0.0f, brakesMass = 0.0f, bodyMass = 0.0f;
  Vec3 passengerSeats[4] = {};
  int passengerCount = 0;

  // The driver figure and its passengers, posed for drawing (their
  // operations are the figure animation code's).
  FigureAnim* driverAnim = nullptr;   // owned
  PoseSet* steerSet = nullptr;        // owned: the driver's "steer" poses
  Vec3 seatPoint = {0, 0, 0};         // the driver's pose at rest: its first part's origin
  struct PassengerSlot {
    FigureAnim* anim = nullptr;       // owned
    Vec3 seat = {0, 0, 0};            // local
  } passengerSlots[4];
  // A new animation of the figure from data\move\<animation>_<code>.ban
  // (keep clear), or the driver's, kept with its set (keep set: 0 returned).
  FigureAnim* LoadDriverAnimation(int figure, const char* animation, int keep);
  // Makes the driver's and passengers' animations when the car has a driver
  // figure and none yet; frees them while the figures are not loaded.
  void UpdateDriverAnimations();
  void FreeDriverAnimations();
  // Poses the driver for the steering angle; the seat point out.
  void PoseDriverSteering(Vec3* seatOut);

  // The model.
  ObjectNode* bodyModel = nullptr;            // shared, from BodyObjects
  MeshObject* renderNodes[CAR_MODEL_PARTS] = {};  // owned, one per level of detail
  MeshObject* spokeMeshes[2] = {};            // owned, per axle part
  Vec3* savedContactPositions = nullptr;      // owned
  int savedContactCount = 0;
  // Undamaged copies per render node (nodes of the tree in order): vertex
  // positions and normals (6 values a vertex) and triangle corners (3 values).
  std::vector<std::vector<Fixed>> undamagedVertices[CAR_MODEL_PARTS];
  std::vector<std::vector<uint16_t>> undamagedTriangles[CAR_MODEL_PARTS];
  std::vector<Fixed> undamagedPoints;          // contact point positions, 3 values a point
  // Wheel node links for node kinds 1 and 5: 0 rear left, 1 rear centre,
  // 2 rear right, 3 front left, 4 front centre, 5 front right.
  MeshObject* wheelNodes[2][6] = {};
  EngineMesh* solidMesh = nullptr;            // "Solid%d": one instance per level
  EngineMesh* alphaMesh = nullptr;            // "Alpha%d", null without alpha groups
  std::vector<Material*> environmentMaterials;
  int lightTextureCount = 0;
  HelmetSkin helmetSkin;
  uint8_t helmetTextureMissing = 0, modelTextureMissing = 0;
  uint8_t skinsDeferred = 0;      // set before the load: the skins wait (see LoadRaceCar)
  uint8_t frozen = 0;
  uint8_t slowFlag = 0;           // the pit lane's slow state
  uint8_t simplePhysics = 0;
  int pitLaneState = 0;
  int axleDetail = 0;             // the axle parts' mesh detail in use (0 none yet)

  // The drawing state of this frame.
  FixedFrame carViewFrame = {};
  FixedFrame carWorldFrame = {};
  uint8_t drawnThisFrame = 0;
  uint8_t visible = 1;            // 0: a hidden car is not drawn
  uint8_t inRange = 0;            // multiplayer: near enough to be drawn in full
  int lodIndex = 0;
  int pendingAlphaInstance = -1;
  // Shadow requests: in shadow with a light point toward the sun; lit from
  // above with a point over the car and a strength.
  uint8_t inShadow = 0, litFromAbove = 0;
  Vec3 shadowLightPoint = {0, 0, 0};
  Vec3 aboveLightPoint = {0, 0, 0};
  float aboveStrength = 0.0f;
  float shadowHeight = 0.0f;
  float shadowOffset = 0.0f;      // m, added to the car's height for the shadow
  int shadowLevel = 0;
  float shade = 0.0f;             // from the light grid, 0-10
  float gridU = 0.5f, gridV = 0.5f;
  float carWorldMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  LightingSetup* lighting = nullptr;   // owned, made at the first draw
  float driverLookAngles[2] = {0, 0};  // rad
  char nameLabel[32] = {};
  Vec3 nameLabelPosition = {0, 0, 0};
  uint32_t nameLabelColour = 0xFFFFFFFFu;
  int nameLabelCodePage = 0;
  uint8_t labelState = 1;         // the name over the car: 0 never, 1 the name, 2 lag

  uint8_t remote = 0;             // driven on another machine: its state comes from position records
  PathFollower follower;
  float lateral = 0.0f;           // m right of the path at the follower's node
  float halfWidth = 1.0f;         // m
  float speed = 0.0f;             // m/s at the end of the last step
  int pitWorkStage = 0;           // not 0 while pit work is under way
  int impactCount = 0;
  int damageEvents = 0;
  int32_t penaltyTime = 0;        // hundredths of a second
  uint8_t lightStates[2] = {255, 255};
  int32_t wrongWayCount = 0;
  uint8_t wrongWayRecord[4] = {};
  char statusText[32] = {};
  uint8_t statusExtra[64] = {};
  CarEngine engine;
  CarSound* sound = nullptr;      // owned: the engine and voices heard of this car

  // The wake this car leaves, read by the cars behind it.
  Vec3 wakeAxis = {0, 0, 1};      // unit; an upright axis leaves no wake
  float wakeHalfWidth = 0.0f;
  float wakeForwardLength = 0.0f;
  float wakeBackwardLength = 0.0f;  // negative
  float wakeFactor = 0.0f;
  // The wake of the cars ahead gathered for this step.
  Vec3 airVelocitySum = {0, 0, 0};
  float wakeWeight = 0.0f;

  int32_t stepCounter = 0;        // the car's own count of steps
  uint8_t recordsPath = 0;        // adds to the world's path information ("Update Path ")
  uint8_t onGrid = 0;             // placed on the grid (0: in the pits)
  int32_t gridWait = 0;           // steps to wait on the grid in a qualifying placement
  int32_t armedStartStep = -1;    // the step at which an autocross start counts
  int32_t raceStartStep = 0;
  int32_t startState[2] = {0, 0};

  int nearbyCount = 0;
  TrackObject* nearby[MAX_NEARBY_OBJECTS] = {};

  // The driving step's state (carstep.cpp, carcontrols.cpp, drivingaids.cpp).
  uint16_t controls[CONTROL_WORDS] = {32768, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0};
  int32_t parked = 0;             // 1: the car takes no part in the step
  int32_t countdown = 0;          // ms, the pit code's
  int32_t upLatch = 0, downLatch = 0;
  // 1 while the driver's own shift asked for neutral: the automatic box
  // leaves that neutral alone (the driver is on the way to reverse).
  uint8_t handNeutral = 0;
  float shiftRemaining[3] = {0, 0, 0};  // s left of each shift timer (ShiftTimers)
  float clutchTarget = 1.0f;
  // The brake aid's share of the brake each axle part (rear, front) gets:
  // eased off while a braked wheel of it slides past its tyre's peak, let
  // back in while none does.
  float brakeAidShare[2] = {1.0f, 1.0f};
  float upShiftHold = 0.0f;       // s: no automatic down-shift meanwhile
  int32_t launchFlag = 0;
  float steeringRate = 0.0f;      // rad/s
  float steeringTarget = 0.0f;
  float steeringTargetRate = 0.0f;
  float previousSteeringTarget = 0.0f, newSteeringTarget = 0.0f, interpolatedSteeringTarget = 0.0f;
  float previousRollRate = 0.0f;
  uint8_t pitLimiter = 0;         // km/h, 0 off
  int32_t headlightState = 0, brakeLightState = 0, reversingState = 0, flashState = 0;
  int32_t hornState = 0;          // 0 off, else the horn type + 1 (at most 5), a remote car's
  uint8_t signalBits = 0;         // bits 1 and 2 set by the driver's machine
  char carText[64] = {};          // shown over the car; terminated
  int32_t takeOverCountdown = 0;  // frames after a take-over
  int32_t indicatorBits = 0;      // bit 0 light 3, bit 1 light 4
  int32_t blinkTimer = 0;         // ms
  // The position record's send budget and change accumulator, the last
  // record sent and the race clock of that send; all cleared at placement.
  int32_t controlBudget = 0, controlRate = 0;
  uint16_t lastSentSteering = 32768;
  uint8_t lastSentThrottle = 0, lastSentBrake = 0;
  uint8_t lastSentPosPacket[68] = {};
  int32_t lastPosSendClock = 0;
  int32_t slowStep = 0;
  int32_t blueCounter = 0, yellowCounter = 0;
  CarImpact impacts[MAX_IMPACTS] = {};
  int32_t damageShown = 0;
  Vec3 airVelocity = {0, 0, 0};   // world, m/s
  float airSpeed = 0.0f;
  Vec3 wakeVelocity = {0, 0, 0};
  Vec3 aeroForce = {0, 0, 0}, aeroTorque = {0, 0, 0};
  float enginePower = 0.0f, engineTorque = 0.0f;  // of the last sub-step
  float fuelUsed = 0.0f;          // litres in the last step
  Vec3 accelerationFilter = {0, 0, 0};  // N/kg, world
  Vec3 gForces = {0, 0, 0};       // along the car's x, y, z, in g
  Vec3 filteredForce = {0, 0, 0}, filteredAngularVelocity = {0, 0, 0};
  Vec3 lastAngularVelocity = {0, 0, 0};
  int32_t punctureCount = 0;
  Fixed stepDistance = 0;         // of the last step
  Fixed distanceAccumulator = 0;  // travel not yet reported
  Fixed fuelAccumulator = 0;      // hundredths of a litre x 65536
  float preStartDistance = 0.0f;  // m
  uint8_t raceStarted = 0;        // the inverse of the pre-start flag: set at the first finish crossing
  uint8_t pitRequest = 0;
  uint8_t inPitStop = 0;          // pit service holds the car (the controls read it)
  float balance[2] = {0.0f, 0.0f};   // the two signed balance values the suspension panel shows

  // ---- Progress along the path, lap timing and race status (carprogress.cpp, race/laptiming.cpp).
  // Times are step counts of 0.01 s unless stated.
  int32_t telemetryState = 0;     // 0 off, 1 requested, 2 recording
  char telemetryName[32] = {};    // the output file data\raf\<name>.raf
  DataFile* telemetryFile = nullptr;  // owned while recording
  int32_t telemetryFrames = 0;
  float telemetryDistance = 0.0f; // m driven since the recorded lap began
  int32_t nextTimingPoint = 1;    // 1 the finish line next, k checkpoint k next
  int32_t timingArmed = 1;        // a layout marker line may be crossed
  int32_t bestLap = -1;           // -1 none
  int32_t lastTime = 0;           // the last split or lap
  int32_t lapStartStep = 0;
  int32_t raceTime = 0;           // race start to the last finish crossing
  int32_t lastTimingTime = 0;     // race start to the last timing point
  int32_t splits[4] = {};         // the lap's finish time goes into the slot after the last split
  int32_t lastSector = 0;
  int32_t lapHotLapValidity = 0;  // the session's validity at the last lap
  uint16_t lapsDone = 0;          // counted here
  uint16_t lapsConfirmed = 0;     // as every machine agrees
  uint16_t finishCrossings = 0;   // finish crossings of a finished car
  uint8_t finished = 0;
  uint8_t raceFinished = 0;       // the race has flagged the driver
  // The race has this car's result, as every machine agrees; its owner may
  // have marked it finished at the line before the others heard of it.
  uint8_t resultMade = 0;
  uint8_t timingShown = 0;        // 1 after a lap, 0 after a split
  int32_t wrongWaySteps = 0;      // steps driven the wrong way
  PathNode* blendedNode = nullptr;  // owned: the path node at the car
  int32_t roadLane = 0;           // 0..7 across the road
  int32_t rubberCountdown = 0;
  uint8_t rubberFlag = 1;
  float lapDistance = 0.0f;       // m along the lap
  float previousLapDistance = 0.0f;
  float fuelAtLapStart = 0.0f;    // litres
  int32_t fuelLaps = 0;           // laps whose fuel use is counted
  float fuelUsedOverLaps = 0.0f;  // litres
  float layoutCheckpointSpeed = 0.0f;
  // The eased camera point (x, y, z) and the head's yaw (3).
  struct EasePlan {
    float value, rate, time, length, startValue, startRate, target, c[3];
  } ease[4] = {};
  int32_t ownClockTarget = 0, ownClock = 0;  // ms, the stand-alone stepping

  void UpdateCameraPoint(float dt);
  void LayRubber();
  int PassTimingPoint(int point);
  void SyncToRaceStart();
  void SetFinished();
  void SetQualifyingOver();
  // The timing display's countdown is the step's 10 ms countdown.
  void StartTimingDisplay() { countdown = 4000; }
  int TimingDisplayActive() const;
  void SetPosition(const FixedVector& p);
  void StepToClock();

  // ---- Remote state and car packets (remotestep.cpp, net/remotecar.cpp).
  int32_t remoteState = 0;        // -1 not placed, 0 following its records, 1 frozen
  int32_t keepAwake = 0;
  int32_t lastRecordStep = 0;
  uint8_t lastRecord[68] = {};
  float lag = 0.0f;               // s, the last record's age
  int32_t placedFlag = 0;         // the first record has placed the car
  uint8_t remotePitStop = 0;
  int32_t placedState = 0;        // set to 1 by a record's request bit
  int32_t wrongWayLevel = 0;      // the last warning level sent
  int32_t resultTime = 0;         // race time at the last lap, as every machine agrees
  uint8_t pitStops = 0;           // pit stops made

  // 1 when the record was taken; 0 when it was dropped as damaged.
  int ApplyPosPacket(const uint8_t* record, int recordStep, int viewed);
  // Moves the car on by its velocity for the seconds.
  void MoveOnByVelocity(float seconds);
  void ExtrapolateRemote();
  // The remote branch of the driving step; 1 when the step ends there.
  int StepRemote();
  void ApplyControlRecord(const uint8_t* record);
  void PackControlRecord(uint8_t* record) const;
  void FlushTravelPacket(DriverSlot* slot);
  void CountWrongWay();
  void ParamChecksum(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) const;

  // ---- Pit lane, penalties and pit stops (pitlane.cpp).
  int32_t workMask = 0;
  int32_t nextWorkStep = 0;
  uint8_t penaltyState = 0;       // 0 none, 1/2 drive-through, 3/4 stop-go, 5 30 s, 6 45 s
  uint8_t penaltyRequested = 0;
  int32_t pitStopDuration = 0;
  uint8_t offlinePitStops = 0;
  uint8_t driverChange[2] = {255, 255};
  int32_t pitInstructionsCountdown = 0, liveSettingsCountdown = 0;
  uint8_t liveSettings[12] = {};
  CarSetup* pitSetup = nullptr;   // the setup for the next stop; null: the one in use

  // The pit lane's part of the driving step; slowChange: the slow flag's
  // change this step (1 changed).
  void UpdatePitLane(DriverSlot* slot, float dt, int slowChange);
  float FuelTarget(const DriverSlot* slot) const;
  void ValidatePenalty();

  // ---- Car state.
  void UnpackWheelState(const uint8_t* record);
  void ResetSteering();
  void AllLampsOff();
};

// The camera and head plans' 3 x 3 helpers (row order; the inverse by
// cofactors and one reciprocal of the determinant, with no singularity test).
void Mat3Inverse(float result[9], const float source[9]);
void Mat3MulVec(const float matrix[9], const float in[3], float out[3]);

// The automatic gearbox's choice: 0 stay, 1 change down, 2 change up.
int AutoShiftDecision(const Car* car);
// The AI driver's launch and slip control.
void LimitWheelSlip(Car* car, float slipFactor, float* brakeValue, float* throttleValue, Vec3 targetDirection);

// Aerodynamic element operations of the build.
void ResetAeroElement(AeroElement* element);
void SetAeroElement(AeroElement* element, Vec3 partPosition);
void SetWingElement(AeroElement* element, Vec3 partPosition, float angleDegrees);
void ClearAeroSums(Car* car);
void PlaceWheelByCamber(Car* car, Wheel* wheel);
void CopyAxleSprings(Car* car);
void SetAxleReferencePoints(Car* car);
void ClearTextureSlots(Car* car);
// Program-wide counters of the car meshes' names.
extern int CarStaticMeshCounter;
extern int CarLightMeshCounter;
