// The wind: a mean strength and direction drawn for the race, and gusts
// around them each step from the world's own generator. Everything here
// feeds the simulation, so it uses the deterministic functions.
#include <cmath>

#include "core/detmath.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "world/world.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float QUARTER_PI = 0.7853982f;

// Each call advances the world's generator, so an added or reordered draw shifts the later ones.
uint32_t NextWorldRandom() { return StepWorldRandom(); }

// The race's wind: 0 none, 1 light, 2 strong.
int RaceWindChoice() { return CurrentRaceSession ? CurrentRaceSession->windSetting : 0; }

}  // namespace

void World::RandomWind(float* strength, float* direction) {
  const float base = 8.0f;
  // For draws of 0..65535 a light wind is 1..8 and a strong one 8..16; a draw of 32768 gives 4 or
  // 12.
  float s = base * (float)NextWorldRandom() / 65536.0f;
  if (RaceWindChoice() == 2) s += base;
  else if (s < 1.0f) s = 1.0f;
  *strength = s;
  *direction = (float)((int)NextWorldRandom() - 32767) * PI / 32768.0f;
}

// Leaves the wind vector as it was; UpdateWindVector must follow, as in PrepareWind.
void World::SetWind(float strength, float direction) {
  meanWindStrength = windStrength = strength;
  meanWindDirection = windDirection = direction;
  windStrengthRate = windDirectionRate = 0.0f;
  meanWindStrengthRoot = strength > 0.0f ? std::sqrt(strength) : 0.0f;
}

void World::UpdateWindVector() {
  // Half a turn is added, so direction 0 at strength 4 gives about (0, -4, 0).
  double angle = (double)windDirection + (double)PI;
  wind[0] = -(windStrength * (float)DetSin(angle));
  wind[1] = windStrength * (float)DetCos(angle);
  wind[2] = 0.0f;
}

void World::PrepareWind() {
  if (!MultiplayerActive && RaceWindChoice() != 0) {
    float strength, direction;
    RandomWind(&strength, &direction);
    SetWind(strength, direction);
  } else {
    // With a mean of 0, Step keeps the strength at 0, though it still makes its two draws.
    meanWindDirection = windDirection = windDirectionRate = 0.0f;
    meanWindStrength = meanWindStrengthRoot = windStrength = windStrengthRate = 0.0f;
  }
  UpdateWindVector();
}

void World::Step() {
  float s = (float)NextWorldRandom();
  // The draw changes the rate, not the strength, so gusts build up smoothly.
  windStrengthRate += (s / 32768.0f - 1.0f) * meanWindStrength * 0.25f;
  windStrength += windStrengthRate * 0.01f;
  // A mean of 8 holds gusts to 4..12. Zeroing the rate at a limit lets the wind turn back at once.
  if (windStrength < 0.5f * meanWindStrength) {
    windStrength = 0.5f * meanWindStrength;
    windStrengthRate = 0.0f;
  } else if (windStrength > 1.5f * meanWindStrength) {
    windStrength = 1.5f * meanWindStrength;
    windStrengthRate = 0.0f;
  }
  s = (float)NextWorldRandom();
  windDirectionRate += (s / 32768.0f - 1.0f) * 0.1f;
  windDirection += windDirectionRate * 0.01f;
  // The direction stays within 45 degrees of the mean in the same way.
  if (windDirection < meanWindDirection - QUARTER_PI) {
    windDirection = meanWindDirection - QUARTER_PI;
    windDirectionRate = 0.0f;
  } else if (windDirection > meanWindDirection + QUARTER_PI) {
    windDirection = meanWindDirection + QUARTER_PI;
    windDirectionRate = 0.0f;
  }
  UpdateWindVector();
  StepStartLights();
}
