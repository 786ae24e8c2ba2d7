#include "net/dispatch.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "core/app.h"
#include "core/cartables.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "core/profile.h"
#include "core/remotename.h"
#include "net/statusfile.h"
#include "net/admission.h"
#include "net/bans.h"
#include "net/clocksync.h"
#include "net/connection.h"
#include "net/hostrequests.h"
#include "net/hostwindow.h"
#include "net/insim.h"
#include "net/masterlink.h"
#include "net/masterstats.h"
#include "net/mpframe.h"
#include "net/newguest.h"
#include "net/packetbundle.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "net/positions.h"
#include "net/raceactions.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/lessons.h"
#include "race/mpreplay.h"
#include "race/racecontrol.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "race/trackchoice.h"
#include "race/typedcommands.h"
#include "ui/pages.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "world/humans.h"
#include "world/path.h"
#include "world/layout.h"
#include "world/world.h"

uint32_t SessionCarsUnion = 0;

namespace {

using namespace GamePacket;

// Frames a race must have run before lap, split, penalty and light packets
// act on a car.
const int RACE_SETTLE_FRAMES = 600;
// Steps a session runs before position records are taken.
const int POSITION_SETTLE_STEPS = 100;
const int RALLYCROSS_TYRE_FIRST = 6;
const int OBJECT_HIT_SAMPLE = 14;   // "InvalidKey"
// The live anti-roll a car may be sent, N/m. The panel's own range follows
// the car's present load, which each machine knows only from its last
// wheel-state record, so it cannot decide a packet every machine applies;
// this bound lies above every car's range and keeps the value finite.
const float LIVE_ANTI_ROLL_LIMIT = 500000.0f;

// The packet being applied and who sent it: the entry's ring connection,
// the one thing besides the bytes and the shared state that may decide.
struct Incoming {
  int sender;
  int type;
  const uint8_t* bytes;
  int length;
};

// A packet every machine skips alike: one diagnostic line, no kick.
void Skip(const Incoming& in, const char* why) {
  if (!DebugMessages) return;
  char line[96];
  snprintf(line, sizeof line, "Packet %d from %d skipped : %s", in.type, in.sender, why);
  AddMessage(line, &ColourLightGrey, -1);
}

RaceSession* Session() { return CurrentRaceSession; }

bool Racing() { return GameState == GAME_RACING || GameState == GAME_REPLAY; }

int RaceFrames() { return MultiplayerFrame - RaceStartFrame; }

// The slot of a player id, or null.
DriverSlot* SlotOf(int id) {
  RaceSession* s = Session();
  return s && id ? s->FindSlotByPlayerId(id) : nullptr;
}

// The slot of a player id when it belongs to the sending connection.
DriverSlot* OwnedSlot(const Incoming& in, int id) {
  DriverSlot* slot = SlotOf(id);
  if (slot && slot->info.connectionIndex != in.sender) {
    Skip(in, "not the sender's player");
    return nullptr;
  }
  return slot;
}

// A car simulated on this machine.
bool LocalCar(const DriverSlot* slot) { return slot->car && !slot->car->remote; }

// The name of a slot as text.
void SlotName(const DriverSlot* slot, char out[25]) {
  memcpy(out, slot->info.name, 24);
  out[24] = 0;
}

void Line(const char* format, const char* a, const Colour* colour = &ColourLightGrey) {
  char line[128];
  snprintf(line, sizeof line, format, a);
  AddMessage(line, colour, -1);
}

void Line2(const char* format, const char* a, const char* b) {
  char line[128];
  snprintf(line, sizeof line, format, a, b);
  AddMessage(line, &ColourLightGrey, -1);
}

// While a guest is admitted the listed changes are refused.
bool RefusedWhileBusy(const Incoming& in, const char* action) {
  if (!SessionBusy) return false;
  RefuseWhileConnecting(action, in.sender);
  return true;
}

// 0 man, 1 woman, -1 not known.
int FigureSex(int figure) {
  if (!Humans.loaded || figure < 0 || figure >= Humans.figureCount) return -1;
  return HumanSystem::SkeletonOfFigure(&Humans, figure);
}


const char* ByFigure(int figure, const char* his, const char* her, const char* neutral) {
  int sex = FigureSex(figure);
  return sex == 0 ? his : sex == 1 ? her : neutral;
}

// The skin or helmet name of a packet as a path part: "DEFAULT" unless it is
// safe to become part of a file name.
void SafeSkinName(char* name, int size) {
  name[size - 1] = 0;
  if (name[0] && !IsSafeRemoteName(name)) snprintf(name, (size_t)size, "DEFAULT");
}

// A driver of flesh: this machine's own or another's.
bool IsHumanKind(int kind) { return kind == PLAYER_LOCAL_HUMAN || kind == PLAYER_REMOTE_HUMAN; }

bool OnlineHost() { return MultiplayerHostFlag && MultiplayerActive && SessionOnline && !MultiplayerReplayPlaying; }

// The race length code follows the layout: a layout without its laps flag
// races a single lap.
int CappedLaps(int value, int cap) {
  if (value > cap) value = cap;
  const TrackPath* path = CurrentWorld ? CurrentWorld->currentPath : nullptr;
  if (path && !(path->flags & PATH_CLOSED) && value > 1) value = 1;
  return value;
}

// ---- the handlers, by type ----

void WheelStatePacket(const Incoming& in) {
  WheelState p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (slot && slot->car && slot->car->remote) slot->car->UnpackWheelState(in.bytes);
}

void NewPlayerPacket(const Incoming& in) {
  NewPlayer p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "update player")) return;
  ArmSyncTimer();
  RaceSession* s = Session();
  PlayerInfo& info = p.info;
  info.BoundTexts();
  if (!s || info.connectionIndex >= ConnectionCount || info.kind > PLAYER_REMOTE_AI || !info.playerId) {
    Skip(in, "bad player");
    return;
  }
  SafeSkinName(info.helmetName, sizeof info.helmetName);
  if (GameState == GAME_MENUS) {
    s->ApplyPlayerInfo(info);
    return;
  }
  char name[25];
  memcpy(name, info.name, 24);
  name[24] = 0;
  if (DriverSlot* slot = s->FindSlotByPlayerId(info.playerId)) {
    // An update: the same human driver of the same connection.
    if (slot->info.connectionIndex != info.connectionIndex ||
        (slot->info.kind != PLAYER_LOCAL_HUMAN && slot->info.kind != PLAYER_REMOTE_HUMAN))
      return;
    uint8_t kind = slot->info.kind, state = slot->info.spare39;
    slot->info = info;
    slot->info.kind = kind;
    slot->info.spare39 = state;
    SetConnectionControlTag((int)(slot - s->slots));
    if (!slot->car) {
      Line("%s^8 does not have a car", name);
      return;
    }
    Line(ByFigure(info.figure, "%s^8 updated his controls", "%s^8 updated her controls", "%s^8 updated controls"),
         name);
    slot->car->ApplyPlayerOptions(slot->info.flags);
    return;
  }
  if (s->slotCount >= SlotLimit) return;
  DriverSlot* slot = s->AddSlot(info);
  if (!slot) return;
  Line("%s^8 joined the session", name);
  if (IsOwnConnection(slot->info.connectionIndex)) slot->SendCarAndSetup(0);
}

// The host's look at a guest's car: a car it never allowed, or built-in
// data that does not prove itself, gets the guest kicked.
void HostRefusesCar(const Incoming& in, const CarAndSetup& p, int carType) {
  if (!MultiplayerHostFlag || !MultiplayerActive || MultiplayerReplayPlaying || in.sender == 0) return;
  uint32_t allowed = SessionCarsUnion | AllowedCars;
  if (carType < 0 || carType >= AvailableCarCount || !(allowed & (1u << carType))) {
    const char* line = "Unknown car - player disconnected";
    AddMessage(line, &ColourPaleRed, -1);
    KickGuest(in.sender, line);
    return;
  }
  if (carType < 3) {
    int peer = FindConnectionIndex(in.sender);
    uint32_t value = peer >= 0 ? IPClientTable[peer].proofValue : 0;
    if (CarDataProof(carType, value) != p.proof) {
      const char* line = "Modified car - player disconnected";
      AddMessage(line, &ColourPaleRed, -1);
      KickGuest(in.sender, line);
    }
  }
}

void WarnTyres(const DriverSlot* slot) {
  const CarSetup& setup = slot->setup.setup;
  int rally = 0;
  for (const AxleSetup& axle : setup.Axle) rally += axle.TyreType >= RALLYCROSS_TYRE_FIRST;
  bool rallyTrack = CurrentWorld && CurrentWorld->IsRallycross();
  if (rallyTrack && rally == 0) AddMessage("^6Warning : road tyres on rallycross track", &ColourLightGrey, -1);
  if (!rallyTrack && rally == 2) AddMessage("^6Warning : rallycross tyres on road track", &ColourLightGrey, -1);
}

void QuerySkins(const Incoming& in, const DriverSlot* slot, int carType) {
  if (!OnlineHost() || !IsHumanKind(slot->info.kind)) return;
  GameConnection& conn = GameConnections[in.sender];
  char skin[17] = {};
  memcpy(skin, slot->setup.colours.name, 16);
  if (carType >= 0 && carType < NUM_CAR_TYPES && strcasecmp(skin, "DEFAULT") != 0 && IsSafeRemoteName(skin)) {
    char query[21];
    snprintf(query, sizeof query, "%s_%s", CarCodes[carType], skin);
    if (strncmp(query, conn.lastCarSkin, sizeof conn.lastCarSkin) != 0) {
      QuerySkinOnMaster(in.sender, CarCodes[carType], skin);
      memcpy(conn.lastCarSkin, query, sizeof conn.lastCarSkin);
    }
  }
  char helmet[17] = {};
  memcpy(helmet, slot->info.helmetName, 16);
  if (helmet[0] && strcasecmp(helmet, "DEFAULT") != 0 && IsSafeRemoteName(helmet)) {
    char query[21];
    snprintf(query, sizeof query, "HEL_%s", helmet);
    if (strncmp(query, conn.lastHelmetSkin, sizeof conn.lastHelmetSkin) != 0) {
      QuerySkinOnMaster(in.sender, "HEL", helmet);
      memcpy(conn.lastHelmetSkin, query, sizeof conn.lastHelmetSkin);
    }
  }
}

void CarAndSetupPacket(const Incoming& in) {
  CarAndSetup p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = SlotOf(p.playerId);
  if (!slot) {
    AddMessage("Could not add car info - unknown id", &ColourPaleRed, -1);
    // The garage that sent it waits for it to come back: it never will.
    if (IsOwnConnection(in.sender)) AskPage("garage.close");
    return;
  }
  if (slot->info.connectionIndex != in.sender) {
    Skip(in, "not the sender's player");
    return;
  }
  if (SessionBusy) {
    if (IsOwnConnection(slot->info.connectionIndex)) {
      RefuseWhileConnecting("update car", in.sender);
      AskPage("garage.close");
    }
    return;
  }
  ArmSyncTimer();
  slot->carAndSetupSent = 0;
  char carName[33];
  memcpy(carName, p.block.carName, 32);
  carName[32] = 0;
  int carType = FindCarByName(carName);
  // The kick is the host's alone: every machine applies the packet alike and
  // the guest goes at the frame of its removal.
  HostRefusesCar(in, p, carType);
  if (carType < 0 || carType >= AvailableCarCount) {
    Skip(in, "unknown car");
    return;
  }
  if (GameState == GAME_MENUS) {
    uint8_t record[CAR_SETUP_PACKET_BYTES];
    if (!Write(p, record, sizeof record)) return;
    slot->GetSetupBlock(record);
    slot->setup.setup.Validate();
    QuerySkins(in, slot, carType);
    LoadRaceCar(slot);
    SetSessionReadyFlag();
  } else {
    if (slot->car) {
      char name[25];
      SlotName(slot, name);
      Line("%s^8 already has a car", name);
      return;
    }
    uint8_t record[CAR_SETUP_PACKET_BYTES];
    if (!Write(p, record, sizeof record)) return;
    slot->GetSetupBlock(record);
    slot->setup.setup.Validate();
    QuerySkins(in, slot, carType);
    if (!AddRaceCar(slot)) return;
    char name[25], line[96];
    SlotName(slot, name);
    snprintf(line, sizeof line, "%s^8 left the pits (%s)", name, carName);
    AddMessage(line, &ColourLightGrey, -1);
    if (OnlineHost()) ReportPitExitToMaster(in.sender, carType);
  }
  if (IsOwnConnection(slot->info.connectionIndex)) WarnTyres(slot);
  if (InSimCarInfoOn()) InSimSendNewPlayer(slot);
}

void NameAndPlatePacket(const Incoming& in) {
  NameAndPlate p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "change name")) return;
  ArmSyncTimer();
  Terminate(p.name);
  GameConnection& conn = GameConnections[in.sender];
  RaceSession* s = Session();
  char oldName[25];
  memcpy(oldName, conn.name, 24);
  oldName[24] = 0;
  bool used = false;
  for (int c = 0; c < ConnectionCount; ++c)
    if (c != in.sender && strncasecmp(GameConnections[c].name, p.name, 24) == 0) used = true;
  if (s && s->NameUsedElsewhere(p.name, in.sender)) used = true;
  if (used) {
    if (IsOwnConnection(in.sender)) {
      AddErrorMessage("Can't have the same name as another player");
      memcpy(LocalPlayer.name, conn.name, 24);
    }
    return;
  }
  bool nameChanged = strncmp(oldName, p.name, 24) != 0;
  bool plateChanged = memcmp(conn.plate, p.plate, 8) != 0;
  if (nameChanged) Line2(p.takeOver ? "%s^8 took over from %s" : "%s^8 renamed to %s", oldName, p.name);
  if (!nameChanged && !plateChanged) return;
  DriverSlot* slot = s ? s->FindSlotByConnectionName(in.sender) : nullptr;
  memcpy(conn.name, p.name, 24);
  memcpy(conn.plate, p.plate, 8);
  if (InSimCarInfoOn()) InSimSendRename(in.sender, oldName, slot ? slot->info.playerId : 0);
  if (!slot) return;
  memcpy(slot->info.name, p.name, 24);
  memcpy(slot->info.plate, p.plate, 8);
  slot->info.BoundTexts();
  if (plateChanged && slot->car) {
    slot->car->ReleaseSkin(0);
    slot->car->ReloadAppearance(1);
  }
}

void FigurePacket(const Incoming& in) {
  FigureChange p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "change player")) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (!slot) return;
  // Kept as sent: whether this machine loaded the figures (a host without
  // graphics does not) must not decide a byte every machine keeps, and the
  // setup key is made from it. A figure beyond the loaded ones is drawn as
  // the first and named by neither sex.
  slot->info.figure = p.figure;
  if (slot->car) slot->car->SetDriverFigure(p.figure);
}

DriverSlot* SenderSlot(int sender) {
  RaceSession* s = Session();
  if (!s) return nullptr;
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (s->slots[i].info.connectionIndex == sender && s->slots[i].info.kind != PLAYER_LOCAL_AI &&
        s->slots[i].info.kind != PLAYER_REMOTE_AI)
      return &s->slots[i];
  return nullptr;
}

void SwapSidePacket(const Incoming& in) {
  SwapSide p;
  if (!Read(in.bytes, in.length, &p)) return;
  if (SessionBusy) {
    RefuseWhileConnecting("swap side", in.sender);
    return;
  }
  DriverSlot* slot = SenderSlot(in.sender);
  if (!slot) return;
  if (slot->car) {
    RefuseWhileCarOut("swap side", in.sender);
    return;
  }
  slot->info.flags = (uint16_t)((slot->info.flags & ~1u) | (p.flag ? 1u : 0u));
}

void TrackChangePacket(const Incoming& in) {
  TrackChange p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "change track")) return;
  if (GameState != GAME_MENUS || TrackChangeRunning) return;
  Terminate(p.track);
  if (!p.track[0] || !IsSafeRemoteName(p.track)) {
    Skip(in, "unsafe track name");
    return;
  }
  ArmSyncTimer();
  // The change runs on every machine until the host's closing packet 23;
  // the host waits for its guests to load the track, then announces it.
  TrackChangeRunning = 1;
  if (MultiplayerHostFlag) {
    TrackChangeAnnounced = 1;
    TrackChangeStage = 1;
  }
  // The layout goes here, at this frame on every machine: a clear sent on
  // from each machine would come from guests as a host-only packet.
  LayoutEdit clear;
  clear.subCode = LAYOUT_EDIT_CLEAR;
  uint8_t clearBytes[LayoutEdit::SIZE];
  if (Write(clear, clearBytes, sizeof clearBytes)) ApplyLayoutEdit(clearBytes, sizeof clearBytes);
  const bool sameTrack = strcasecmp(RaceTrackName, p.track) == 0 && RaceTrackConfig == p.config;
  const int oldIndex = FindTrackIndex(RaceTrackName, nullptr, nullptr);
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", p.track);
  const int newIndex = FindTrackIndex(RaceTrackName, nullptr, nullptr);
  if (oldIndex == 3 && newIndex != 3 && !HotLapMode) {
    RaceLaps = 5;
    if (RaceSession* s = Session()) s->raceLengthCode = 5;
  }
  RaceTrackConfig = p.config;
  RaceReversed = p.reversed ? 1 : 0;
  RaceWeather = p.weather;
  HostWindowRedraw = 1;   // the status row names the track
  ApplyTrackChoice();
  ClearReadyFlags();
  if (CurrentWorld && sameTrack) {
    TrackLoaded answer;
    uint8_t bytes[TrackLoaded::SIZE];
    if (Write(answer, bytes, sizeof bytes)) SendToHost(bytes, sizeof bytes);
  }
  if (!sameTrack) {
    if (RaceSession* s = Session()) {
      s->ReleaseCars();
      while (s->slotCount > 0) s->RemoveSlot(s->slotCount - 1);
    }
    InSimSendClear();
  }
}

void PlayerListPacket(const Incoming& in) {
  PlayerListChange p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "remove player")) return;
  if (GameState != GAME_MENUS) return;
  // A guest changes only its own players; the host any.
  if (in.sender != 0) {
    DriverSlot* a = SlotOf(p.id1);
    DriverSlot* b = p.kind == 1 ? SlotOf(p.id2) : nullptr;
    if ((a && a->info.connectionIndex != in.sender) || (b && b->info.connectionIndex != in.sender)) {
      Skip(in, "not the sender's player");
      return;
    }
  }
  ArmSyncTimer();
  ApplyPlayerListChange(p.kind, p.id1, p.id2);
  AskPage("setup.startwhenready");
}

void StepLagPacket(const Incoming& in) {
  StepLagSet p;
  if (!Read(in.bytes, in.length, &p) || SessionBusy) return;
  StepLag = p.value > 100 ? 100 : p.value;
}

void AverageLagPacket(const Incoming& in) {
  AverageLag p;
  if (Read(in.bytes, in.length, &p)) GameConnections[in.sender].reportedLag = p.value;
}

void ReadyPacket(const Incoming& in) {
  LobbyReady p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "set ready")) return;
  if (GameState != GAME_MENUS) return;
  ArmSyncTimer();
  GameConnections[in.sender].lobbyReady = p.ready ? 1 : 0;
  AskPage("setup.startwhenready");
}

void GridOrderPacket(const Incoming& in) {
  GridOrder p;
  if (!Read(in.bytes, in.length, &p)) return;
  RaceSession* s = Session();
  if (!s) return;
  if (p.count > MaxPlayerCount) {
    Skip(in, "player count");
    return;
  }
  int next = 0;
  for (int k = 0; k < p.count && next < s->slotCount; ++k) {
    int at = s->SlotIndexByPlayerId(p.ids[k]);
    if (at < next) continue;   // unknown, or listed twice
    if (at != next) {
      DriverSlot t = s->slots[next];
      s->slots[next] = s->slots[at];
      s->slots[at] = t;
      if (s->localSlot == at)
        s->localSlot = next;
      else if (s->localSlot == next)
        s->localSlot = at;
    }
    ++next;
  }
  s->RelinkCars();
}

void RaceControlPacket(const Incoming& in) {
  RaceControl p;
  if (!Read(in.bytes, in.length, &p)) return;
  if (GameState == GAME_MENUS) {
    if (p.subKind == 0) SessionType = 0;
    return;
  }
  HandleRaceControl(CurrentRaceView, in.sender, in.bytes);
}

void ToPitsPacket(const Incoming& in) {
  ToPits p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "pit")) return;
  RaceSession* s = Session();
  if (!s) return;
  ArmSyncTimer();
  if (GameState == GAME_MENUS) {
    GameConnections[in.sender].lobbyReady = 0;
    if (IsOwnConnection(in.sender) && AskPage("setup.idle")) AskPage("setup.garage");
    return;
  }
  if (!NoVoteActionPending()) return;
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    DriverSlot* slot = &s->slots[i];
    if (slot->info.connectionIndex != in.sender) continue;
    if (slot->info.kind != PLAYER_LOCAL_HUMAN && slot->info.kind != PLAYER_REMOTE_HUMAN) continue;
    if (slot->car) {
      if (LocalCar(slot)) {
        char name[25];
        SlotName(slot, name);
        Line("%s^8 pitted", name);
      }
      if (OnlineHost()) ReportPitEntryToMaster(in.sender);
      slot->car->FlushTravelPacket(slot);
      RemoveRaceCar(slot);
      if (InSimCarInfoOn()) InSimSendPlayerPits(slot->info.playerId);
    }
    slot->info.flags &= (uint16_t)~PLAYER_IN_RACE;
  }
  if (IsOwnConnection(in.sender) && AskPage("setup.idle")) AskPage("setup.garage");
}

// The admission ends on every machine at one frame.
void EndAdmission() {
  JoinerState = JS_NONE;
  SessionBusy = 0;
  ArmSyncTimer();
}

void NewConnectionPacket(const Incoming& in) {
  NewConnection p;
  if (!Read(in.bytes, in.length, &p)) return;
  Terminate(p.name);
  Terminate(p.userName);
  // Refused alike on every machine: while the change runs (from packet 10
  // to packet 23 at the same frames everywhere), not while this machine is
  // itself still loading, which the others cannot know.
  if (TrackChangeRunning) {
    AddMessage("New guest could not connect (loading track)", &ColourPaleRed, -1);
    if (MultiplayerHostFlag && !MultiplayerReplayPlaying) KillJoiner();
    EndAdmission();
    return;
  }
  if (ConnectionCount >= MAX_CONNECTIONS || !p.id || ConnectionById(p.id)) {
    Skip(in, "no room or id in use");
    EndAdmission();
    return;
  }
  Line2("%s^8 connected (%s^8)", p.name, p.userName);
  const int index = ConnectionCount;
  GameConnection& conn = GameConnections[index];
  memset(static_cast<void*>(&conn), 0, sizeof conn);
  conn.id = p.id;
  conn.NumToFoward = (uint8_t)IPClientCount;
  memcpy(conn.name, p.name, 24);
  conn.name[23] = 0;
  memcpy(conn.plate, p.name + 24, 8);
  memcpy(conn.userName, p.userName, 24);
  conn.frameCount = MultiplayerFrame + 1;
  // The host's connection carries what admission learned of the guest: its
  // master-server user id (kicks, messages, reports and statistics from or
  // to the master server find the guest by it) and its administrator rights.
  const int peer = MultiplayerHostFlag && !MultiplayerReplayPlaying ? NewGuestPeer() : -1;
  if (peer >= 0) {
    conn.userId = IPClientTable[peer].userId;
    conn.voteProtected = IPClientTable[peer].administrator;
    conn.nextStatsTime = TotalTimeMs + MASTER_STATS_PERIOD_MS;
    if (IPClientTable[peer].tcpPositions) Line("Using TCP packets to %s", conn.name);
  }
  ++ConnectionCount;
  HostWindowRedrawConnections = 1;
  if (!MultiplayerReplayPlaying) {
    WelcomeNewConnection(index);
    if (MultiplayerHostFlag && Racing()) WindResendFlag = 1;
    if (MultiplayerHostFlag) ReportUserJoined(conn.userId);
    // Outside programs see the new connection at once.
    WriteHostStatusFile();
  }
  if (InSimCarInfoOn()) InSimSendNewConnection(index);
  EndAdmission();
}

void TrackLoadedPacket(const Incoming& in) {
  TrackLoaded p;
  if (!Read(in.bytes, in.length, &p)) return;
  ArmSyncTimer();
  if (TrackChoiceRefused) TrackChoiceRefused = 0;   // the refusal said what happened
  else AddMessage("Track loaded", &ColourLightGrey, -1);
  TrackChangeRunning = 0;
  TrackChangeAnnounced = 0;
}

void PlayerFlagsPacket(const Incoming& in) {
  PlayerFlagsSet p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (!slot) return;
  slot->info.flags = (uint16_t)((slot->info.flags & 0xFD31) | (p.flags & ~0xFD31));
  if (slot->car) slot->car->ApplyPlayerOptions(slot->info.flags);
}

// 27, 28 and 29 from a guest only while guests may choose.
bool GuestMayChoose(const Incoming& in) {
  if (in.sender == 0 || (ActiveHostFlags & 0x2)) return true;
  Skip(in, "guests may not choose");
  return false;
}

// The settings of a race under way (its length, qualifying time and wind)
// are the host's: a guest's change of them waits for the lobby. The other
// settings and host commands are the host's alone at any time (HostOnly),
// and the lobby's own packets (11, 14) act only in the lobby.
bool GuestChangesRunningRace(const Incoming& in) {
  if (in.sender == 0 || !Racing()) return false;
  Skip(in, "race under way");
  return true;
}

void QualifyPacket(const Incoming& in) {
  QualifyMinutes p;
  if (!Read(in.bytes, in.length, &p) || GuestChangesRunningRace(in) || !GuestMayChoose(in) ||
      RefusedWhileBusy(in, "change qualifying time"))
    return;
  ArmSyncTimer();
  int before = StartsWithQualifying();
  RaceQualifyMinutes = p.minutes;
  if (RaceSession* s = Session()) s->qualifyMinutes = p.minutes;
  if (before != StartsWithQualifying() && OnlineHost()) SendMasterHostInfo();
  if (MultiplayerHostFlag) WriteHostStatusFile();
}

void RaceLengthPacket(const Incoming& in) {
  RaceLength p;
  if (!Read(in.bytes, in.length, &p) || GuestChangesRunningRace(in) || !GuestMayChoose(in) ||
      RefusedWhileBusy(in, "change laps"))
    return;
  ArmSyncTimer();
  if (!CurrentWorld || HotLapMode) return;
  RaceLaps = CappedLaps(p.code, 238);
  if (RaceSession* s = Session()) s->raceLengthCode = (uint8_t)RaceLaps;
  // Outside programs see the host's new race length at once.
  if (MultiplayerHostFlag) WriteHostStatusFile();
}

void WindPacket(const Incoming& in) {
  Wind p;
  if (!Read(in.bytes, in.length, &p) || GuestChangesRunningRace(in) || !GuestMayChoose(in) ||
      RefusedWhileBusy(in, "change wind"))
    return;
  ArmSyncTimer();
  RaceWind = p.value > 2 ? 2 : p.value;
  if (RaceSession* s = Session()) s->windSetting = (uint8_t)RaceWind;
}

void HornPacket(const Incoming& in) {
  Horn p;
  if (!Read(in.bytes, in.length, &p) || IsOwnConnection(in.sender)) return;
  if (DriverSlot* slot = SenderSlot(in.sender))
    if (slot->car) slot->car->hornState = p.value > 5 ? 5 : p.value;
}

void FlashPacket(const Incoming& in) {
  Flash p;
  if (!Read(in.bytes, in.length, &p) || IsOwnConnection(in.sender)) return;
  if (DriverSlot* slot = SenderSlot(in.sender))
    if (slot->car) slot->car->flashState = p.value ? 1 : 0;
}

void GuestConnectingPacket(const Incoming& in) {
  GuestConnecting p;
  if (!Read(in.bytes, in.length, &p)) return;
  ArmSyncTimer();
  AddMessage("A new guest is connecting", &ColourPaleBlue, -1);
  CancelVotes();
  ClearReadyFlags();
  SessionBusy = 1;
  if (MultiplayerHostFlag && !MultiplayerReplayPlaying && JoinerState == JS_CONNECTING) SendGuestList();
}

void GuestFailedPacket(const Incoming& in) {
  GuestFailed p;
  if (!Read(in.bytes, in.length, &p)) return;
  AddMessage("New guest failed to connect", &ColourPaleRed, -1);
  EndAdmission();
}

void SetupSentPacket(const Incoming& in) {
  SetupSent p;
  if (!Read(in.bytes, in.length, &p)) return;
  if (p.target >= ConnectionCount) {
    Skip(in, "no such connection");
    return;
  }
  if (!IsOwnConnection(p.target)) return;
  char name[25];
  memcpy(name, GameConnections[in.sender].name, 24);
  name[24] = 0;
  RaceSession* s = Session();
  DriverSlot* slot = s ? s->FindSlotByConnectionName(in.sender) : nullptr;
  int figure = slot ? slot->info.figure : -1;
  Line(ByFigure(figure, "%s^8 sent his setup", "%s^8 sent her setup", "%s^8 sent setup"), name);
  GameConnections[in.sender].setupSent = 1;
}

void SyncRequestPacket(const Incoming& in) {
  SyncRequest p;
  if (Read(in.bytes, in.length, &p)) SyncCheck(p.value);
}

// Statistics are kept for a known track whose value is set, or the fourth
// track in a configuration above 2.
bool StatisticsTrack(int* index) {
  int32_t value = 0;
  *index = FindTrackIndex(RaceTrackName, &value, nullptr);
  return *index >= 0 && (value != 0 || (*index == 3 && RaceTrackConfig > 2));
}

void SplitPacket(const Incoming& in) {
  Split p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (!slot || !slot->car || RaceFrames() < RACE_SETTLE_FRAMES) return;
  Car* car = slot->car;
  car->headlightState = (car->headlightState + 1) & 3;
  int track;
  if (OnlineHost() && !LayoutTimingLineCount() && IsHumanKind(slot->info.kind) &&
      FindCarByName(slot->setup.carName) >= 0 && StatisticsTrack(&track))
    ReportSplitToMaster(in.sender, p.split, p.time);
  InSimSendSplit(slot, p.split, p.time);
  if (car->remote) {
    car->lastTime = p.time;
    car->timingShown = 0;
  }
}

void LapPacket(const Incoming& in) {
  Lap p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  RaceSession* s = Session();
  if (!slot || !slot->car || !s || RaceFrames() < RACE_SETTLE_FRAMES) return;
  Car* car = slot->car;
  if (p.lapTime <= 0) {
    Skip(in, "lap time");
    return;
  }
  if (SessionType == 2) s->AddResult(slot, p.lapTime, p.raceTime);
  if (car->bestLap < 0 || p.lapTime < car->bestLap) {
    bool sessionBest = true;
    for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i)
      if (s->slots[i].car && &s->slots[i] != slot && s->slots[i].car->bestLap >= 0 &&
          s->slots[i].car->bestLap <= p.lapTime)
        sessionBest = false;
    car->bestLap = p.lapTime;
    if (sessionBest && s->slotCount > 1 && p.lap > 1) ArmFastestLap(slot->info.playerId);
  }
  int track;
  if (OnlineHost() && !LayoutTimingLineCount() && StatisticsTrack(&track)) {
    int carType = FindCarByName(slot->setup.carName);
    uint32_t user = IsHumanKind(slot->info.kind) ? GameConnections[in.sender].userId : 0;
    ReportLapToMaster(in.sender, user, track, RaceTrackConfig, RaceReversed, carType, p.lapTime);
  }
  InSimSendLap(slot, p.lapTime);
  // The lap and the race time every machine takes at this frame.
  car->lapsConfirmed = p.lap;
  // A car driven on another machine: its owner's count is its count, for
  // the race order, the lap counter and InSim alike; its next lap is timed
  // from its checkpoints again.
  // Its stamp is its owner's race time at the line when this machine did
  // not see it cross, or saw it cross and nothing since.
  if (car->remote) {
    if (p.lap > car->lapsDone || (p.lap == car->lapsDone && car->nextTimingPoint == 2))
      car->lastTimingTime = p.raceTime;
    car->lapsDone = p.lap;
    car->nextTimingPoint = 2;
  }
  car->resultTime = p.raceTime;
  car->lastTime = p.lapTime;
  // The owner has marked its own car finished at the crossing; its result,
  // like everybody's, is made here, at the packet's frame, and only once:
  // the laps a car drives after its finish change no result.
  if (SessionType == 1 && !car->resultMade) {
    int lapsDone = LayoutTimingLineCount() ? s->LapCount() : p.lap;
    // Once the race has been won, every car ends at its next line, as its
    // owner has already decided.
    if ((LayoutTimingLineCount() && p.lap >= lapsDone) || IsRaceFinishedFor(p.lap, p.raceTime, car) ||
        (!LayoutTimingLineCount() && s->resultCount > 0)) {
      car->SetFinished();
      s->FinishDriver(s->SlotIndexByPlayerId(p.playerId), p.raceTime, p.lap);
    }
  }
}

void WindStatePacket(const Incoming& in) {
  WindState p;
  if (!Read(in.bytes, in.length, &p)) return;
  float strength, direction;
  memcpy(&strength, &p.wind[0], 4);
  memcpy(&direction, &p.wind[1], 4);
  if (!(strength >= 0.0f && strength < 1000.0f) || !(direction > -1000.0f && direction < 1000.0f)) {
    Skip(in, "wind");
    return;
  }
  if (CurrentWorld) CurrentWorld->SetWind(strength, direction);
  WorldRandom = p.seed;
}

void PacketRatePacket(const Incoming& in) {
  PacketRate p;
  if (!Read(in.bytes, in.length, &p)) return;
  PacketsPerSecond = p.perSecond < 1 ? 1 : p.perSecond > 6 ? 6 : p.perSecond;
  AddMessageInt("Packs Per Second %d", PacketsPerSecond, &ColourLightGrey);
}

void LayoutEditPacket(const Incoming& in) {
  LayoutEdit p;
  if (!Read(in.bytes, in.length, &p)) return;
  ArmSyncTimer();
  ApplyLayoutEdit(in.bytes, in.length);
}

void LayoutChunkPacket(const Incoming& in) {
  LayoutChunk p;
  if (!Read(in.bytes, in.length, &p)) return;
  ArmSyncTimer();
  ReceiveLayoutChunk(in.bytes, in.length, MultiplayerReplayPlaying);
}

void SyncReplyPacket(const Incoming& in) {
  if (in.length < SyncReply::SIZE) return;
  if (MultiplayerHostFlag && !MultiplayerReplayPlaying) SyncReplyReceived(in.sender, in.bytes, SyncReply::SIZE);
}

void PenaltySecondsPacket(const Incoming& in) {
  PenaltySeconds p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (!slot || !slot->car || RaceFrames() < RACE_SETTLE_FRAMES) return;
  slot->car->AddPenaltySeconds(p.seconds);
  if (LocalCar(slot) && !MultiplayerReplayPlaying) PlaySample(OBJECT_HIT_SAMPLE, 0.5f, 0.5f);
}

void LapsAndResultsPacket(const Incoming& in) {
  LapsAndResults p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "change laps")) return;
  ArmSyncTimer();
  if (HotLapMode) return;
  if (RaceSession* s = Session()) s->ClearResults();
  RaceQualifyMinutes = 0;
  RaceLaps = CappedLaps(p.laps, 190);
  if (RaceSession* s = Session()) {
    s->qualifyMinutes = 0;
    s->raceLengthCode = (uint8_t)RaceLaps;
  }
  if (MultiplayerHostFlag) WriteHostStatusFile();
}

void AllowedCarsPacket(const Incoming& in) {
  AllowedCarsSet p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "change info")) return;
  AllowedCars = p.mask & ((1u << AvailableCarCount) - 1);
  SessionCarsUnion |= AllowedCars;
}

void HostFlagsPacket(const Incoming& in) {
  HostFlagsSet p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "change info")) return;
  ActiveHostFlags = p.flags;
}

void HelmetPacket(const Incoming& in) {
  Helmet p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "change info")) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (!slot) return;
  SafeSkinName(p.name, sizeof p.name);
  // The sender's time stamp of its helmet skin: a copy here older than it
  // is fetched again.
  slot->info.helmetExists = strcmp(p.name, "DEFAULT") == 0 ? 0 : p.exists;
  memcpy(slot->info.helmetName, p.name, sizeof p.name);
  if (slot->car) {
    slot->car->SetHelmetName(p.name, slot->info.helmetExists);
    slot->car->RequestSkinFiles(1);
  }
}

void PitStrategyPacket(const Incoming& in) {
  PitStrategy p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "change info")) return;
  if (DriverSlot* slot = OwnedSlot(in, p.playerId)) memcpy(slot->info.pitOptions, p.options, 4);
}

void ImpactPacket(const Incoming& in) {
  Impact p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  // The owner stored the impact in its own step; every other machine takes
  // it here, marks the damage as changed (as a join's stored impacts do) and
  // has the body shown again from the list at its next step.
  if (!slot || !slot->car || !slot->car->remote) return;
  Car* car = slot->car;
  CarImpact impact;
  static_assert(sizeof impact == 4);
  memcpy(&impact, p.record, 4);
  if (!car->AddImpact(impact)) return;
  ++car->damageEvents;
  car->damageShown = 1;
}

void PitStopDonePacket(const Incoming& in) {
  PitStopDone p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (!slot || !slot->car) return;
  Car* car = slot->car;
  car->remotePitStop = 0;
  ++car->pitStops;
  if (LocalCar(slot)) {
    char name[25];
    SlotName(slot, name);
    Line("%s^8 made a pit stop", name);
  }
  if (p.repair && car->currentSetup) car->Repair(slot->info.pitOptions[2]);
}

void RemoveConnectionPacket(const Incoming& in) {
  ConnectionRemoval p;
  if (!Read(in.bytes, in.length, &p)) return;
  int c = ConnectionIndexById(p.id);
  if (!c || c >= ConnectionCount) {
    AddMessage("Can't remove - Unknown!", &ColourPaleRed, -1);
    return;
  }
  GameConnections[c].remove = 1;
  if (DebugMessages) {
    char line[96];
    snprintf(line, sizeof line, "Leave @ %d : %s", MultiplayerFrame, GameConnections[c].name);
    AddMessage(line, &ColourLightGrey, -1);
  }
}

void MessageBlockingPacket(const Incoming& in) {
  MessageBlocking p;
  if (!Read(in.bytes, in.length, &p)) return;
  char name[25];
  memcpy(name, GameConnections[in.sender].name, 24);
  name[24] = 0;
  Line(p.blocked ? "%s^8 blocked messages" : "%s^8 unblocked messages", name);
}

void PenaltyPacket(const Incoming& in) {
  Penalty p;
  if (!Read(in.bytes, in.length, &p)) return;
  // The host gives penalties to any driver; a driver's own machine reports
  // the penalties its car earned and served.
  DriverSlot* slot = in.sender == 0 ? SlotOf(p.playerId) : OwnedSlot(in, p.playerId);
  if (!slot || !slot->car || RaceFrames() < RACE_SETTLE_FRAMES) return;
  if (p.kind != 0 && p.kind != 1 && p.kind != 3 && p.kind != 5 && p.kind != 6) {
    Skip(in, "penalty kind");
    return;
  }
  Car* car = slot->car;
  char name[25], line[128];
  SlotName(slot, name);
  const bool own = IsOwnConnection(slot->info.connectionIndex);
  if (p.kind == 0) {
    if (car->penaltyState != 1 && car->penaltyState != 2 && car->penaltyState != 3 && car->penaltyState != 4) return;
    const char* what = car->penaltyState <= 2 ? "drive-through penalty" : "stop-go penalty";
    car->penaltyState = 0;
    snprintf(line, sizeof line, ByFigure(slot->info.figure, "%s^8 completed his %s", "%s^8 completed her %s",
                                         "%s^8 : completed %s"),
             name, what);
    AddMessage(line, &ColourLightGrey, -1);
    if (own) PlayOwnSample(slot->info.connectionIndex, 13);
    return;
  }
  static const char* const Texts[7] = {"", "DRIVE-THROUGH PENALTY", "", "STOP-GO PENALTY", "",
                                        "30 SECOND TIME PENALTY", "45 SECOND TIME PENALTY"};
  car->penaltyState = p.kind;
  if (LessonState) return;
  snprintf(line, sizeof line, "%s^8 : %s", name, Texts[p.kind]);
  AddMessage(line, &ColourLightGrey, -1);
  if (own) PlayOwnSample(slot->info.connectionIndex, 15);
}

void LiveSetupPacket(const Incoming& in) {
  LiveSetup p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (!slot || !slot->car || !slot->car->currentSetup) return;
  Car* car = slot->car;
  p.setup.Validate();
  if (IsOwnConnection(slot->info.connectionIndex)) AddMessage("Updated Settings", &ColourLightGrey, -1);
  for (int a = 0; a < 2; ++a)
    if (p.setup.Axle[a].TyreType != car->currentSetup->Axle[a].TyreType) car->FlagAxleWheels(a);
  *car->currentSetup = p.setup;
  slot->setup.setup = p.setup;
  car->Repair();
  // The build clamps the setup to ranges of the car's load. A copy knows its
  // owner's fuel only from the last wheel-state record, so the load of the
  // moment would leave each machine its own setup: every machine builds by
  // the dry car, as a full build does.
  const float loadedMass = car->mass;
  car->mass = car->dryMass;
  car->Build(1);
  car->mass = loadedMass;
  car->ApplyPlayerOptions(slot->info.flags);
}

void LiveSettingsPacket(const Incoming& in) {
  LiveSettings p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (!slot || !slot->car || !slot->car->currentSetup) return;
  if (p.brakeBalance < 5 || p.brakeBalance > 95) {
    Skip(in, "brake balance");
    return;
  }
  for (float v : p.antiRoll)
    if (!(v >= 0.0f && v <= LIVE_ANTI_ROLL_LIMIT)) {
      Skip(in, "anti-roll");
      return;
    }
  Car* car = slot->car;
  car->liveBrakeBalance = p.brakeBalance;
  car->currentSetup->BrakeBalance = p.brakeBalance;
  slot->setup.setup.BrakeBalance = p.brakeBalance;
  car->SplitBrakeBalance();
  for (int a = 0; a < 2; ++a) {
    car->liveAntiRoll[a] = p.antiRoll[a];
    car->currentSetup->Axle[a].AntiRoll = p.antiRoll[a];
    slot->setup.setup.Axle[a].AntiRoll = p.antiRoll[a];
  }
}

void SignalBitsPacket(const Incoming& in) {
  SignalBits p;
  if (!Read(in.bytes, in.length, &p)) return;
  DriverSlot* slot = OwnedSlot(in, p.playerId);
  if (!slot || !slot->car) return;
  uint8_t mask = p.mask & 3;
  slot->car->signalBits = (uint8_t)(p.set ? slot->car->signalBits | mask : slot->car->signalBits & ~mask);
}

void TakeOverPacket(const Incoming& in);

void SkinServerFlagsPacket(const Incoming& in) {
  SkinServerFlagsSet p;
  if (Read(in.bytes, in.length, &p)) SkinServerFlags = p.value;
}

void CarTextPacket(const Incoming& in) {
  CarText p;
  if (!Read(in.bytes, in.length, &p)) return;
  p.text[63] = 0;
  RaceSession* s = Session();
  if (!s) return;
  for (int i = 0; i < s->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    DriverSlot* slot = &s->slots[i];
    if (slot->car && (p.playerId == 0 || slot->info.playerId == p.playerId))
      memcpy(slot->car->carText, p.text, sizeof slot->car->carText);
  }
}

// A take-over: the slot moves to the new driver's connection.
void CompleteTakeOver(DriverSlot* slot, int newConnection) {
  const int oldConnection = slot->info.connectionIndex;
  char oldName[25], newName[25];
  SlotName(slot, oldName);
  memcpy(newName, GameConnections[newConnection].name, 24);
  newName[24] = 0;
  Car* car = slot->car;
  if (IsOwnConnection(oldConnection)) {
    car->FlushTravelPacket(slot);
    OwnCarToPits(slot);
  }
  slot->info.connectionIndex = (uint8_t)newConnection;
  if (IsOwnConnection(newConnection)) {
    slot->info.kind = PLAYER_LOCAL_HUMAN;
    OwnCarOnTrack(slot);
    car->takeOverCountdown = 100;
    PlayerInfo own;
    own.MakeLocal();
    if (own.figure != slot->info.figure) {
      FigureChange f;
      f.playerId = slot->info.playerId;
      f.figure = own.figure;
      Send(f);
    }
    if (memcmp(own.helmetName, slot->info.helmetName, 16) != 0) {
      Helmet h;
      h.playerId = slot->info.playerId;
      h.exists = own.helmetExists;
      memcpy(h.name, own.helmetName, 16);
      Send(h);
    }
    PlayerFlagsSet flags;
    flags.playerId = slot->info.playerId;
    flags.flags = own.flags;
    Send(flags);
  } else {
    slot->info.kind = PLAYER_REMOTE_HUMAN;
  }
  Line2("%s^8 took over from %s", newName, oldName);
  memcpy(slot->info.name, GameConnections[newConnection].name, 24);
  memcpy(slot->info.plate, GameConnections[newConnection].plate, 8);
  slot->info.BoundTexts();
  car->driverChange[0] = car->driverChange[1] = 255;
  if (OnlineHost()) ReportTakeOverToMaster(newConnection, oldConnection);
}

void TakeOverPacket(const Incoming& in) {
  TakeOver p;
  if (!Read(in.bytes, in.length, &p) || RefusedWhileBusy(in, "change player")) return;
  RaceSession* s = Session();
  if (!s) return;
  DriverSlot* own = SenderSlot(in.sender);
  if (p.subKind == 0) {
    if (own && own->car) {
      own->car->LightsOff();
      own->car->driverChange[0] = own->car->driverChange[1] = 255;
    }
    return;
  }
  const int target = ConnectionIndexById(p.target) ? ConnectionIndexById(p.target) : (p.target == GameConnections[0].id ? 0 : -1);
  if (target < 0 || target >= ConnectionCount || target == in.sender) {
    Skip(in, "no such connection");
    return;
  }
  char senderName[25];
  memcpy(senderName, GameConnections[in.sender].name, 24);
  senderName[24] = 0;
  if (p.subKind == 1) {
    // The sender wants to drive the target's car.
    DriverSlot* slot = SenderSlot(target);
    if (!slot || !slot->car || own) return;
    slot->car->driverChange[0] = GameConnections[in.sender].id;
    if (slot->car->driverChange[1] == GameConnections[in.sender].id)
      CompleteTakeOver(slot, in.sender);
    else if (IsOwnConnection(target))
      Line("%s^8 wants to take over", senderName);
  } else if (p.subKind == 2) {
    // The owner agrees to hand over to the target.
    if (!own || !own->car || SenderSlot(target)) return;
    own->car->driverChange[1] = GameConnections[target].id;
    if (own->car->driverChange[0] == GameConnections[target].id)
      CompleteTakeOver(own, target);
    else if (IsOwnConnection(target))
      Line("%s^8 wants you to take over", senderName);
  }
}

// Who may send what: host-only types act only from connection 0.
bool HostOnly(int type) {
  switch (type) {
    case 4: case 10: case 12: case 15: case 20: case 23: case 32: case 33: case 36: case 40: case 42: case 45:
    case 46: case 52: case 53: case 54: case 63: case 72: case 73:
      return true;
    default:
      return false;
  }
}

void Apply(const Incoming& in) {
  if (HostOnly(in.type) && in.sender != 0) {
    Skip(in, "host only");
    return;
  }
  switch (in.type) {
    case 2: WheelStatePacket(in); break;
    case 4: NewPlayerPacket(in); break;
    case 5: CarAndSetupPacket(in); break;
    case 6: NameAndPlatePacket(in); break;
    case 8: FigurePacket(in); break;
    case 9: SwapSidePacket(in); break;
    case 10: TrackChangePacket(in); break;
    case 11: PlayerListPacket(in); break;
    case 12: StepLagPacket(in); break;
    case 13: AverageLagPacket(in); break;
    case 14: ReadyPacket(in); break;
    case 15: GridOrderPacket(in); break;
    case 17: RaceControlPacket(in); break;
    case 18: ToPitsPacket(in); break;
    case 20: NewConnectionPacket(in); break;
    case 23: TrackLoadedPacket(in); break;
    case 26: PlayerFlagsPacket(in); break;
    case 27: QualifyPacket(in); break;
    case 28: RaceLengthPacket(in); break;
    case 29: WindPacket(in); break;
    case 30: HornPacket(in); break;
    case 31: FlashPacket(in); break;
    case 32: GuestConnectingPacket(in); break;
    case 33: GuestFailedPacket(in); break;
    case 35: SetupSentPacket(in); break;
    case 36: SyncRequestPacket(in); break;
    case 38: SplitPacket(in); break;
    case 39: LapPacket(in); break;
    case 40: WindStatePacket(in); break;
    case 42: PacketRatePacket(in); break;
    case 45: LayoutEditPacket(in); break;
    case 46: LayoutChunkPacket(in); break;
    case 47: SyncReplyPacket(in); break;
    case 50: PenaltySecondsPacket(in); break;
    case 52: LapsAndResultsPacket(in); break;
    case 53: AllowedCarsPacket(in); break;
    case 54: HostFlagsPacket(in); break;
    case 55: HelmetPacket(in); break;
    case 56: PitStrategyPacket(in); break;
    case 57: ImpactPacket(in); break;
    case 60: PitStopDonePacket(in); break;
    case 63: RemoveConnectionPacket(in); break;
    case 64: MessageBlockingPacket(in); break;
    case 66: PenaltyPacket(in); break;
    case 67: LiveSetupPacket(in); break;
    case 69: LiveSettingsPacket(in); break;
    case 70: SignalBitsPacket(in); break;
    case 71: TakeOverPacket(in); break;
    case 72: SkinServerFlagsPacket(in); break;
    case 73: CarTextPacket(in); break;
    default: break;
  }
}

}  // namespace

void HandleGamePackets(GameConnection* conn, int index, int length, const uint8_t* bytes) {
  (void)conn;
  if (index < 0 || index >= ConnectionCount || index >= MAX_CONNECTIONS) return;
  PacketReader reader(bytes, length);
  while (reader.Remaining() > 0) {
    int n = reader.U8();
    const uint8_t* packet = reader.Take(n);
    if (!packet) {
      Incoming in = {index, n ? -1 : 0, nullptr, n};
      Skip(in, "length runs past the entry");
      return;
    }
    Incoming in = {index, packet[0], packet, n};
    if (!TravelsInBundles(in.type)) continue;
    if (n < SizeOf(in.type)) {
      Skip(in, "short");
      continue;
    }
    Apply(in);
    // A packet that removed connections leaves the sender's index behind.
    if (index >= ConnectionCount) return;
  }
}

void ApplyPlayerListChange(int kind, int id1, int id2) {
  RaceSession* s = CurrentRaceSession;
  if (!s) return;
  if (kind == 0) {
    int i = s->SlotIndexByPlayerId(id1);
    if (i >= 0 && id1) s->RemoveSlot(i);
    return;
  }
  if (kind != 1) return;
  int a = s->SlotIndexByPlayerId(id1), b = s->SlotIndexByPlayerId(id2);
  if (a < 0 || b < 0 || a == b || !id1 || !id2) return;
  DriverSlot t = s->slots[a];
  s->slots[a] = s->slots[b];
  s->slots[b] = t;
  if (s->localSlot == a)
    s->localSlot = b;
  else if (s->localSlot == b)
    s->localSlot = a;
  s->RelinkCars();
}

int PositionPacketIn(const uint8_t* record, int step, int requiredConnection, const char* label) {
  (void)label;  // the route names itself in the callers' own diagnostics
  RaceSession* s = CurrentRaceSession;
  if (!record || !s || GameState != GAME_RACING || (int32_t)s->stepClock < POSITION_SETTLE_STEPS) return 0;
  DriverSlot* slot = s->FindSlotByPlayerId(record[2]);
  if (!slot || !record[2]) return 0;
  if (requiredConnection && slot->info.connectionIndex != requiredConnection) return 0;
  // In replay playback no car is this machine's own.
  if (slot->info.connectionIndex == OwnConnectionIndex && !MultiplayerReplayPlaying && !MultiplayerHostFlag) return 0;
  if (step <= slot->positionFrame || !slot->car) return 0;
  if (!slot->car->remote) {
    char name[25], line[96], command[112];
    SlotName(slot, name);
    snprintf(line, sizeof line, "%s : PosPacket for non-remote car", name);
    AddMessage(line, &ColourPaleRed, -1);
    // The master server's log keeps it too.
    snprintf(command, sizeof command, "/m log %s", line);
    RunTextCommand(nullptr, command, 0);
    return 0;
  }
  slot->positionFrame = step;
  slot->newPosition = 1;
  memcpy(slot->lastPosPacket, record, sizeof slot->lastPosPacket);
  if (MprRecording) MprQueuePosPacket(step, slot->info.connectionIndex, record);
  return 1;
}

void ResetMultiplayerState(int connectionCount, int ownIndex) {
  ClearKickBanVote();
  InitTime = (int32_t)TotalTimeMs;
  OwnConnectionIndex = ownIndex;
  ConnectionCount = connectionCount;
  ClearSyncRecord();
  ClearClockCorrection();
  memset(GameConnections, 0, sizeof GameConnections);
  MultiplayerTime = 0;
  LastBundleStamp = 0;
  OwnFramesSent = 0;
  MultiplayerFrame = 0;
  RaceStartFrame = 0;
  SessionBusy = 0;
  TrackChangeAnnounced = 0;
  TrackChangeRunning = 0;
  // A change cut off with the last session is not this one's: left set, it
  // would hold this session's sync requests until a track loaded again.
  TrackChangeStage = 0;
  StepLag = 0;
  FrameDelay = 0;
  StallCount = 0;
  SessionEndCode = 0;
  WindResendFlag = 0;
  LastSystemMessageCode = 0;
  LastSystemMessageText[0] = 0;
  SessionCarsUnion = AllowedCars;
  GameState = 1;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
}
