#include "world/aidriver.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "net/sessionhelpers.h"
#include "platform/files.h"
#include "race/gamestate.h"

const char* const AiLevelNames[5] = {"NEWBIE", "LEARNER", "OK", "QUICK", "PRO"};
const float AiLevelFactor[5] = {0.68f, 0.76f, 0.84f, 0.92f, 1.0f};

namespace {

constexpr float PI = 3.14159265358979f;

// Only the letters A-Z, a-z and the digits of a name.
void LettersAndDigits(const char* name, char* out, size_t size) {
  size_t n = 0;
  for (const char* c = name; *c && n + 1 < size; ++c)
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')) out[n++] = *c;
  out[n] = 0;
}

}  // namespace

AIDriver::AIDriver(int level) {
  steeringRate = 0.8f * PI;
  skillLevel = (uint8_t)(level < 0 ? 0 : level > 4 ? 4 : level);
  learningNode = -1;
}

AIDriver::~AIDriver() { pathInfo.Free(); }

// Until the AI drivers drive, a driver leaves its car's controls as they are.
void AIDriver::Update(AIDriver* ai, float dt) {
  (void)ai;
  (void)dt;
}

void AIDriver::RequestReplan() {
  knowledgeChanged = 1;
  replan = 1;
}

void AIDriver::KnowledgeFileName(char* out) const {
  char code[16] = {};
  TrackConfigCode(code);
  char driver[32], carShort[32];
  LettersAndDigits(driverName, driver, sizeof driver);
  LettersAndDigits(carName, carShort, sizeof carShort);
  snprintf(out, 128, "data\\knw\\%s_%s_%s_%s.knw", code, driver, carShort, AiLevelNames[skillLevel]);
}

void AIDriver::SaveKnowledge() {
  if (LessonState != 0) return;
  char name[128];
  KnowledgeFileName(name);
  if (!pathInfo.Save(name)) AddMessage("Could not save KNW", &ColourPaleRed);
}

int AIDriverFileName(const char* driverName, char* out) {
  out[0] = 0;
  // The name becomes a path: separators, ".." and the like would reach
  // other files.
  if (!IsSafeRemoteName(driverName)) return 0;
  snprintf(out, 64, "data\\drv\\%.31s.drv", driverName);
  return 1;
}

int SaveAIDriverFile(const AIDriver* driver) {
  char path[64];
  if (AIDriverFileName(driver->driverName, path)) {
    std::string temporary = std::string(path) + ".tmp~";
    DataFile file;
    if (file.Create(nullptr, temporary.c_str(), AI_DRIVER_MAGIC, 0, AI_DRIVER_VERSION)) {
      for (int i = 0; i < 5; ++i) file.WriteInt(0);
      if (file.Close() && SysReplaceFile(temporary.c_str(), path)) return 1;
      SysDeleteFile(temporary.c_str());
    }
  }
  AddMessage("Could not save DRV", &ColourPaleRed);
  return 0;
}

int AIDriver::LoadDriverFile(const char* path, Page* parent) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(parent, path, AI_DRIVER_MAGIC, &headerByte, &version, AI_DRIVER_VERSION)) return 0;
  if (version < 197) {
    ShowMessageBox(parent, "Obsolete AI driver");
    return 0;
  }
  for (int i = 0; i < 5; ++i) (void)file.ReadFloat();
  return 1;
}
