// Helpers of the dispatch tests: a session of three connections with two
// driver slots each, entries built as rings hold them, and a fold of the
// state every machine shares (connections, slots, settings, results).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/crc.h"
#include "core/messages.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/positions.h"
#include "net/votes.h"
#include "race/racecontrol.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "screens/setupscreen.h"
#include "vehicle/car.h"
#include "world/world.h"

namespace DispatchTest {

typedef std::vector<uint8_t> Bytes;

constexpr int CONNECTIONS = 3;
constexpr int SLOTS_EACH = 2;

// The player id of a connection's n-th slot.
inline int PlayerId(int connection, int n) { return 20 + SLOTS_EACH * connection + n; }

// Connection c has id 10 + c and the name "P<c>"; its slots are "D<c><n>"
// with ids PlayerId(c, n), the first human, the second AI. Racing sessions
// give every slot a car.
inline void DropSession() {
  if (CurrentRaceSession) CurrentRaceSession->ReleaseCars();
  delete CurrentRaceSession;
  CurrentRaceSession = nullptr;
}

// The race and its settings on a multiplayer state already started.
inline void SetUpRace(int own, int gameState, bool cars) {
  DropSession();
  ResetTranslations();
  BuildCrcTable();
  SlotLimit = MaxPlayerCount;
  GameState = gameState;
  SessionType = gameState == GAME_MENUS ? 0 : 1;
  RaceStartFrame = 0;
  StepLag = 0;
  AllowedCars = SessionCarsUnion = 0x7;
  ActiveHostFlags = 0;
  SkinServerFlags = 0;
  PacketsPerSecond = 3;
  HotLapMode = 0;
  snprintf(RaceTrackName, sizeof RaceTrackName, "Elmsworth");
  RaceTrackConfig = 1;
  RaceReversed = 0;
  RaceWeather = 0;
  RaceLaps = 5;
  RaceWind = 0;
  RaceQualifyMinutes = 0;
  RaceSession* s = new RaceSession();
  CurrentRaceSession = s;
  for (int c = 0; c < CONNECTIONS; ++c)
    for (int n = 0; n < SLOTS_EACH; ++n) {
      PlayerInfo info = {};
      snprintf(info.name, sizeof info.name, n == 0 ? "P%d" : "D%d%d", c, n);
      info.connectionIndex = (uint8_t)c;
      info.kind = (uint8_t)(n == 0 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI);
      info.playerId = (uint8_t)PlayerId(c, n);
      DriverSlot* slot = s->AddSlot(info);
      snprintf(slot->setup.carName, sizeof slot->setup.carName, "%s", "");
      if (cars) {
        slot->car = new Car();
        slot->car->remote = c != own;
      }
    }
  s->RelinkCars();
}

inline void StartSession(int own, int gameState, bool cars) {
  TotalTimeMs = 0;
  DropSession();
  ResetMultiplayerState(CONNECTIONS, own);
  MultiplayerActive = 1;
  MultiplayerHostFlag = own == 0;
  FrameDelay = 50;
  for (int c = 0; c < CONNECTIONS; ++c) {
    GameConnection& conn = GameConnections[c];
    conn.id = (uint8_t)(10 + c);
    snprintf(conn.name, sizeof conn.name, "P%d", c);
    snprintf(conn.plate, sizeof conn.plate, "PL%d", c);
  }
  SetUpRace(own, gameState, cars);
}

inline void EndSession() {
  DropSession();
  ResetMultiplayerState(1, 0);
  MultiplayerActive = 0;
  MultiplayerHostFlag = 0;
  GameState = GAME_MENUS;
  SessionType = 0;
  SlotLimit = 12;
}

// A ring entry: each packet preceded by its length byte.
inline Bytes Entry(const std::vector<Bytes>& packets) {
  Bytes e;
  for (const Bytes& p : packets) {
    e.push_back((uint8_t)p.size());
    e.insert(e.end(), p.begin(), p.end());
  }
  return e;
}

// The entry is applied from a buffer of exactly its size, so the sanitizer
// sees any read outside it.
inline void Dispatch(int sender, const Bytes& entry) {
  uint8_t* exact = new uint8_t[entry.size() ? entry.size() : 1];
  if (!entry.empty()) memcpy(exact, entry.data(), entry.size());
  HandleGamePackets(&GameConnections[sender], sender, (int)entry.size(), exact);
  delete[] exact;
}

inline void DispatchPackets(int sender, const std::vector<Bytes>& packets) { Dispatch(sender, Entry(packets)); }

template <class P>
Bytes Built(const P& p) {
  Bytes b(P::SIZE);
  GamePacket::Write(p, b.data(), P::SIZE);
  return b;
}

inline uint32_t Fold(uint32_t h, const void* bytes, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 16777619u;
  return h;
}

template <class T>
uint32_t FoldValue(uint32_t h, const T& v) {
  return Fold(h, &v, sizeof v);
}

// The state every machine shares. Left out by design: what only the car's
// own machine keeps (wheel state, impacts, the own car's controls, horn and
// flash), the host's kick flags and the message lines.
inline uint32_t SessionFold() {
  uint32_t h = 2166136261u;
  h = FoldValue(h, ConnectionCount);
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    const GameConnection& g = GameConnections[c];
    h = FoldValue(h, g.id);
    h = FoldValue(h, g.remove);
    h = FoldValue(h, g.reportedLag);
    h = FoldValue(h, g.lobbyReady);
    h = FoldValue(h, g.trackLoaded);
    h = Fold(h, g.name, sizeof g.name);
    h = Fold(h, g.plate, sizeof g.plate);
    h = FoldValue(h, g.voteKind);
    h = FoldValue(h, g.voteTime);
  }
  const int votes[] = {DecidedVoteKind, DecidedVoteCountdown, GamePaused, GameState};
  h = Fold(h, votes, sizeof votes);
  const int settings[] = {StepLag,         SessionBusy,        (int)AllowedCars,  (int)ActiveHostFlags,
                          (int)SkinServerFlags, PacketsPerSecond, SessionType,      RaceLaps,
                          RaceWind,        RaceQualifyMinutes, RaceTrackConfig,   RaceReversed,
                          RaceWeather,     TrackChangeRunning, (int)WorldRandom};
  h = Fold(h, settings, sizeof settings);
  h = Fold(h, RaceTrackName, sizeof RaceTrackName);
  const RaceSession* s = CurrentRaceSession;
  if (!s) return h;
  h = FoldValue(h, s->slotCount);
  h = FoldValue(h, s->qualifyMinutes);
  h = FoldValue(h, s->raceLengthCode);
  h = FoldValue(h, s->windSetting);
  h = FoldValue(h, s->resultCount);
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = s->slots[i];
    PlayerInfo info = slot.info;
    // Local or remote is each machine's own view of one kind.
    if (info.kind == PLAYER_REMOTE_HUMAN) info.kind = PLAYER_LOCAL_HUMAN;
    if (info.kind == PLAYER_REMOTE_AI) info.kind = PLAYER_LOCAL_AI;
    h = Fold(h, &info, sizeof info);
    // Brake torque, springs, dampers and bars are clamped by a car's build;
    // the test cars here are built from no car data, so these fields are
    // left out (the live setup's own test shows every machine clamps alike).
    CarSetupBlock block = slot.setup;
    block.setup.BrakeTorque = 0;
    for (AxleSetup& axle : block.setup.Axle) axle.Stiffness = axle.BumpDamping = axle.ReboundDamping = axle.AntiRoll = 0;
    h = Fold(h, &block, sizeof block);
    h = FoldValue(h, slot.car != nullptr);
    if (const Car* car = slot.car) {
      // The horn and flash of a car are its own machine's controls there.
      const int values[] = {car->penaltyState,  car->signalBits, car->bestLap,       car->pitStops,
                            car->lapsConfirmed, car->finished,   car->headlightState};
      h = Fold(h, values, sizeof values);
      h = Fold(h, car->carText, sizeof car->carText);
      h = FoldValue(h, car->liveBrakeBalance);
      h = FoldValue(h, car->penaltyTime);
    }
  }
  for (int i = 0; i < s->resultCount && i < MAX_DRIVER_SLOTS; ++i) h = Fold(h, &s->results[i], sizeof s->results[i]);
  return h;
}

// Every stored text ends inside its field.
inline bool TextsTerminated() {
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    if (!memchr(GameConnections[c].name, 0, sizeof GameConnections[c].name)) return false;
    if (!memchr(GameConnections[c].userName, 0, sizeof GameConnections[c].userName)) return false;
  }
  const RaceSession* s = CurrentRaceSession;
  if (!s) return true;
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = s->slots[i];
    if (!memchr(slot.info.name, 0, sizeof slot.info.name)) return false;
    if (!memchr(slot.info.helmetName, 0, sizeof slot.info.helmetName)) return false;
    if (!memchr(slot.setup.carName, 0, sizeof slot.setup.carName)) return false;
    if (slot.car && !memchr(slot.car->carText, 0, sizeof slot.car->carText)) return false;
  }
  return true;
}

}  // namespace DispatchTest
