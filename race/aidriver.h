// The AI driver of a driver slot: it sets its car's controls every physics
// step. Its own line and speed plan live in its PathInfo.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "race/aipathinfo.h"
#include "world/pathfollower.h"

struct Car;
struct Page;

// The five skill levels, as named in learned-path file names.
extern const char* const AiLevelNames[5];
// The fraction of the tyres' grip each level uses.
extern const float AiLevelFactor[5];

// The AI's tuning constants.
constexpr float AI_TRAFFIC_DISTANCE = 100.0f;     // m; farther cars are ignored for 100 steps
constexpr float AI_LEARN_GAIN = 1.0f;             // measured grip scale when learned; profile grip
constexpr float AI_PROFILE_GAIN = 1.0f;           // second grip scale of the speed profile
constexpr float AI_BEHIND_GAP = 10.0f;            // m kept behind a car that cannot be passed
constexpr float AI_BEHIND_MARGIN = 3.0f;          // m/s under a followed car's speed
constexpr float AI_BRAKE_GRIP = 0.6f;             // g assumed when judging braking in time
constexpr float AI_STEER_OFFSET_GAIN = 0.06f;     // steering per metre of lateral error
constexpr float AI_STEER_HEADING_GAIN = 1.0f;     // steering per unit of heading error
constexpr float AI_STEER_AXIS_GAIN = 0.3f;        // steering per unit of sideways path direction
constexpr float AI_LOOKAHEAD_PER_SPEED = 0.004f;  // s per m/s (never below 0.1 s)
constexpr float AI_LEARN_UP = 0.05f;              // blend rate when a learned value rises
constexpr float AI_LEARN_DOWN = 0.15f;            // blend rate when a learned value falls
constexpr int AI_TRAFFIC_NODE_WINDOW = 20;        // nodes; cars further ahead are not examined

enum AiMode {
  AI_MODE_WAIT = 1,     // waiting for the start
  AI_MODE_DRIVE = 2,
  AI_MODE_RECOVER = 3,  // backing out after being stuck
  AI_MODE_STOP = 4,     // braking to a standstill and staying there
  AI_MODE_REPAIR = 5,   // stopping for a repair
};

const char* const AI_DRIVER_MAGIC = "QZDRVR";
const int AI_DRIVER_VERSION = 246;

// A driver's record of another driver slot's car.
struct AiCarEntry {
  int32_t countdown;   // steps until the car is examined again
  int32_t passing;     // 1 while a passing line is held for it
  float offset;        // m from the AI line: the passing line wanted
};

class AIDriver {
 public:
  explicit AIDriver(int skillLevel);
  ~AIDriver();
  AIDriver(const AIDriver&) = delete;
  AIDriver& operator=(const AIDriver&) = delete;

  // Back to waiting for the start, the car's braking and downforce figures
  // taken afresh. The argument is not used.
  void Reset(int unused);
  // One physics step of dt seconds for the driver.
  static void Update(AIDriver* ai, float dt);
  // A lap was completed: the line is to be improved and saved.
  void RequestReplan();
  // "data\knw\<configuration>_<driver>_<car>_<level>.knw", the names kept
  // to their letters and digits. out holds at least 128 bytes.
  void KnowledgeFileName(char* out) const;
  // Writes the learned path unless a lesson is set up.
  void SaveKnowledge();
  // Reads a driver file; its five values carry nothing yet. 1 when read.
  int LoadDriverFile(const char* path, Page* parent);

  // The modes and the pieces of the driving step.
  void WaitForStart();
  void Drive();
  void LearnAtNode();
  void AvoidTraffic(Car* other);
  // Walks the line from the node after start at the lateral offset for up
  // to the time budget: 1 an outer limit is crossed, 2 only a road edge,
  // 3 neither.
  int LookAhead(int start, float offset, float speed, float budget);
  // As LookAhead with road edges only: 1 an edge is crossed, 2 clear.
  int CheckPassingLine(int start, float offset, float speed, float budget);
  // Takes a stuck sample; 1 (the samples reset) when the car moved less
  // than 1/8 m over the last three.
  int IsStuck(const FixedVector& position);
  void ResetStuckSamples();
  void StartRecovery();
  void EndRecovery();
  void Recover();
  void Stop();
  void ApplyControls(float dt);

  char driverName[32] = {};
  char carName[32] = {};
  Car* car = nullptr;
  int32_t mode = 0;               // AI_MODE_...
  int32_t recoveryDone = 0;       // backing out: the car points along the path
  int32_t lastSeenNode = 0;       // the car's node when the route was set up
  PathFollower route;             // its node: the AI node steered by
  PathInfo pathInfo;
  float targetThrottle = 0.0f, targetSteering = 0.0f, targetBrake = 0.0f;  // steering positive right
  int32_t stuckSamples[4][2] = {};  // x, y (16.16), oldest first
  int32_t learningNode = -1;      // the car node last learned at; -1 none
  int32_t gripCount = 0;
  float gripSum = 0.0f;
  float lookAhead = 0.0f;         // s
  int32_t slipCount = 0;
  float slipSum = 0.0f;
  uint8_t knowledgeChanged = 0;
  uint8_t replan = 0;
  uint8_t skillLevel = 0;
  float steeringRate = 0.0f;      // full scale per second
  float maxBraking = 0.0f;        // m/s^2
  float downforceRatio = 0.0f;    // per (m/s)^2
  float targetOffset = 0.0f, currentOffset = 0.0f;  // m right of the AI line
  int32_t conflict = 0, barrierAhead = 0, pullIn = 0;
  float speedCap = 200.0f;        // m/s
  // The cap behind a car close ahead that this one is not faster than; it
  // holds whether or not a passing line is sought for another car.
  float followCap = 200.0f;       // m/s
  int32_t trafficIndex = 0;       // the slot being examined
  float otherOffset[3] = {};      // m, to the car being examined
  float otherDistance = 0.0f;
  AiCarEntry traffic[24] = {};
};

// The driver file "data\drv\<driver name>.drv". A name that is no safe
// file name writes nothing ("Could not save DRV"). 1 when written.
int SaveAIDriverFile(const AIDriver* driver);
// Its path for a driver name; 0 (and out empty) for a name that is no safe
// file name. out holds at least 64 bytes.
int AIDriverFileName(const char* driverName, char* out);
