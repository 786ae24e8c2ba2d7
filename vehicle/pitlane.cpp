// A local car's part of the driving step in the pit lane: entering and
// leaving it, speeding penalties, pit stops on the world's pit-stop objects
// with their work items timed one after the other and refuelling, serving
// penalties, and the delayed packets of the pit panels.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "state/gamehooks.h"
#include "state/gamestate.h"
#include "state/racelength.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsetup.h"
#include "world/placedobject.h"
#include "world/speedlimitzone.h"
#include "world/world.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr int STAGE_REFUEL = 17;

// The weight of a penalty: what a new offence must exceed to count.
int Weight(int penalty) {
  switch (penalty) {
    case 1: case 5: return 1;
    case 3: case 6: return 2;
    default: return 0;
  }
}

void SendPenalty(const DriverSlot* slot, int penalty) {
  uint8_t packet[4] = {66, slot->info.playerId, (uint8_t)penalty, 0};
  SendGamePacketHook(packet, 4);
}

// The new penalty the offence k makes of the car's penalty P; 0 nothing.
int CombinePenalty(int k, int P) {
  switch (k) {
    case 1: return (P == 0 || P == 2) ? 1 : P == 4 ? 3 : 0;
    case 3: return P == 3 ? 0 : 3;
    case 5: return P == 0 ? 5 : P == 2 ? 1 : P == 4 ? 3 : 0;
    case 6: return (P == 1 || P == 2 || P == 4) ? 3 : (P == 3 || P == 6) ? 0 : 6;
    default: return 0;
  }
}

// The repair bit of a wheel's work items (its tyre bit is the next one).
int RepairBit(const Car* car, const Wheel& w) {
  if (w.axle != 1) return car->carClass == 4 ? 2 : w.side == 1.0f ? 6 : 4;
  return car->carClass == 4 ? 8 : w.side == 1.0f ? 12 : 10;
}

bool NeedsRepair(const Car* car, const Wheel& w) {
  const int a = w.axle == 1 ? 1 : 0;
  const AxlePart& axle = car->axleParts[a];
  if (w.suspensionState && w.suspensionBend > 0.02f * 0.03f * axle.tyreRadius) return true;
  if (w.secondArmState && w.secondArmBend > 0.02f * 0.333f * axle.firstArmLength) return true;
  if (w.firstArmState && w.firstArmBend > 0.02f * 0.333f * axle.firstArmLength) return true;
  if (w.toeState) {
    float setupToe = car->currentSetup ? ((float)car->currentSetup->Axle[a].ToeIn - 9.0f) * (PI / 200.0f) / 9.0f : 0.0f;
    if (fabsf(w.toeAngle - setupToe) > (PI / 8.0f) * 0.02f) return true;
  }
  return false;
}

}  // namespace

float Car::FuelTarget(const DriverSlot* slot) const {
  float share = slot ? (float)slot->info.pitOptions[1] * 0.01f : 1.0f;
  return share * fuelCapacity;
}

void Car::ValidatePenalty() {
  if (penaltyState == 1) penaltyState = 2;
  else if (penaltyState == 3) penaltyState = 4;
}

void Car::UpdatePitLane(DriverSlot* slot, float dt, int slowChange) {
  World* world = CurrentWorld;
  if (!world || remote) return;
  const bool online = MultiplayerActive != 0;
  const bool quiet = LessonState != 0;

  // The pit panels' changes go out once they have rested for a second.
  if (slot && !SessionBusy) {
    if (liveSettingsCountdown > 0 && --liveSettingsCountdown == 0) {
      uint8_t packet[16] = {69, slot->info.playerId, 0, 0};
      memcpy(packet + 4, liveSettings, 12);
      SendGamePacketHook(packet, 16);
    }
    if (pitInstructionsCountdown > 0 && --pitInstructionsCountdown == 0) {
      uint8_t packet[8] = {56, slot->info.playerId, 0, 0, Config.fuelStart, Config.fuelPit, Config.tyreLimit,
                           Config.strategy};
      SendGamePacketHook(packet, 8);
    }
  }

  // A driver change being arranged is withdrawn when the car moves off.
  if (slowChange && !slowFlag && (driverChange[0] != 255 || driverChange[1] != 255)) {
    uint8_t packet[4] = {71, 0, 0, 0};
    SendGamePacketHook(packet, 4);
  }

  // In and out of the pit lane, and speeding in it.
  SpeedLimitZone* zone = world->FindSpeedLimitZone(position.x, position.y);
  if (!zone) {
    if (pitLaneState != 0) {
      pitLaneState = 0;
      if (!quiet) AddMessage(Texts[TX_3G_LEAVEPIT], &ColourPaleRed);
      if (penaltyState == 2 && slot) {
        SendPenalty(slot, 0);
        CompleteSendHook();
      }
    }
  } else {
    if (pitLaneState == 0) {
      const char* purpose = penaltyState == 1 || penaltyState == 3 ? Texts[TX_3G_NOPURTXT]
                            : penaltyState == 2             ? Texts[TX_3G_DRTHRTXT]
                            : penaltyState == 4             ? Texts[TX_3G_STPGOTXT]
                                                       : nullptr;
      pitLaneState = purpose ? 3 : 1;
      if (!quiet) {
        if (purpose) AddMessageText(Texts[TX_3G_ENTERFOR], purpose, &ColourPaleBlue);
        else AddMessage(Texts[TX_3G_ENTERPIT], &ColourPaleBlue);
      }
    }
    float limit = (float)zone->speedLimit * 0.2777778f;
    if (speed > limit) {
      int laps = RaceLapCount();
      bool late = IsRaceSession() && laps != 0 && (int)lapsDone >= laps - 3;
      int k = speed <= limit + 5.555556f ? 1 : 3;
      if (late) k = k == 1 ? 5 : 6;
      if (Weight(k) > Weight(penaltyRequested)) {
        int result = CombinePenalty(k, penaltyState);
        if (result) {
          penaltyRequested = (uint8_t)result;
          if (slot) SendPenalty(slot, result);
        }
      }
    }
  }

  // A stop ends when the car moves off: a stop-go shorter than 10 s is
  // given again.
  if (slowChange && !slowFlag && pitWorkStage != 0) {
    pitWorkStage = 0;
    pitStopDuration = stepCounter - slowStep;
    if (penaltyState == 4) {
      penaltyRequested = pitStopDuration >= 1000 ? 0 : 3;
      if (slot) {
        SendPenalty(slot, penaltyRequested);
        CompleteSendHook();
      }
    }
  }

  // A stop on a pit-stop object starts a pit stop (never in the car's first
  // 2000 steps: the start).
  if (slowChange && slowFlag && pitWorkStage == 0 && pitLaneState != 2 && pitLaneState != 4 && stepCounter > 2000) {
    for (int i = 0; i < world->pitStopCount && i < PIT_STOP_LIMIT; ++i) {
      if (!world->pitStops[i]) continue;
      float dx = FixedToMetres(FixedSub(position.x, world->pitStops[i]->x));
      float dy = FixedToMetres(FixedSub(position.y, world->pitStops[i]->y));
      if (dx * dx + dy * dy <= 2.5f * 2.5f) {
        pitWorkStage = 1;
        break;
      }
    }
    if (pitWorkStage) {
      if (penaltyState == 2 || penaltyState == 4 || pitLaneState == 3) {
        pitLaneState = 4;
      } else {
        workMask = 1 << 1;
        int tyreLimit = slot ? slot->info.pitOptions[2] : Config.tyreLimit;
        for (int i = 0; i < wheelCount; ++i) {
          const Wheel& w = wheels[i];
          int r = RepairBit(this, w);
          if (NeedsRepair(this, w)) workMask |= 1 << r;
          if (w.IsWornTo(tyreLimit)) workMask |= 1 << (r + 1);
        }
        bool setupChanges = pitSetup && currentSetup && pitSetup->Differs(*currentSetup);
        if (setupChanges) workMask |= 1 << 16;
        if (fuel < FuelTarget(slot)) workMask |= 1 << 17;
        if (impactCount > 2) workMask |= 1 << 14;
        if (impactCount > 8) workMask |= 1 << 15;
        if (!online) {
          ++offlinePitStops;
          if (slot) Repair(slot->info.pitOptions[2]);
        } else if (slot) {
          pitRequest = 1;
          uint8_t packet[4] = {60, slot->info.playerId, (uint8_t)(setupChanges ? 0 : 1), 0};
          SendGamePacketHook(packet, 4);
          if (setupChanges) {
            uint8_t setupPacket[124] = {67, slot->info.playerId, 0, 0};
            memcpy(setupPacket + 4, pitSetup, 120);
            SendGamePacketHook(setupPacket, 124);
          }
          CompleteSendHook();
        }
        pitLaneState = 2;
        nextWorkStep = stepCounter + 100;
      }
    }
  }

  // The work, item after item, then the fuel.
  if (pitWorkStage != 0 && penaltyState != 2 && penaltyState != 4 && pitLaneState != 3 && pitLaneState != 4) {
    float target = FuelTarget(slot);
    if (pitWorkStage != STAGE_REFUEL && stepCounter >= nextWorkStep) {
      int stage = pitWorkStage + 1;
      while (stage < STAGE_REFUEL && !(workMask & (1 << stage))) ++stage;
      pitWorkStage = stage;
      if (stage < STAGE_REFUEL) {
        nextWorkStep = stepCounter + 300;
      } else if (fuel >= target) {
        if (!quiet) AddInfoMessage(Texts[TX_3G_PITSTP_F]);
        pitLaneState = 4;
      }
    }
    if (pitWorkStage == STAGE_REFUEL && pitLaneState != 4) {
      float rate = carClass >= 0 && carClass < CAR_CLASS_COUNT ? CarClassTable[carClass].RefuelRate : 0.0f;
      if (fuel < target) fuel += dt * rate;
      if (fuel >= target) {
        fuel = target;
        if (!quiet) {
          char line[96];
          snprintf(line, sizeof line, Texts[TX_3G_REFL_F_X], target);
          AddInfoMessage(line);
        }
        pitLaneState = 4;
        if (online && slot && !pitRequest && NoVoteActionPendingHook()) {
          uint8_t record[52];
          PackWheelState(record, slot->info.playerId);
          SendGamePacketHook(record, 52);
        }
      }
    }
  }
  // Service holds the car until the work is done.
  inPitStop = pitWorkStage != 0 && pitLaneState != 4 ? 1 : 0;
}
