/*
 * Lets an outside program watch and steer the game over UDP. InSimUpdate sends state changes,
 * timed car data and repeats, then takes waiting datagrams; InSimHandleDatagram checks sender and
 * length and picks a request handler by tag. InSim::Initialise must open the socket before a
 * client's ISI packet can turn the waiting link into a connected one. Reports of race and
 * connection events go out through InSimSend or, with an id and a resend queue, InSimSendReliable.
 * InSimLink holds the client, its flags and the clock the timers share.
 */
#include "net/insim.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "audio/sound.h"
#include "core/app.h"
#include "core/clockstep.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "core/window.h"
#include "race/layouteditor.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/hostwindow.h"
#include "net/insimpackets.h"
#include "net/outsim.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "net/votes.h"
#include "platform/clock.h"
#include "state/gamestate.h"
#include "race/racecontrol.h"
#include "race/racetime.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "race/typedcommands.h"
#include "ui/pages.h"
#include "vehicle/car.h"
#include "world/humans.h"
#include "world/world.h"

using namespace InSimPacket;

// The state goes from off to waiting (socket open, no client) to connected. After InSimClose the
// old client's values stay here until the next accepted ISI packet overwrites them.
InSimLinkRecord InSimLink = {INSIM_OFF, SYS_NO_SOCKET, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
// Entries 0 to InSimResendCount - 1 are in use, in the order of their first sending, so entry 0 is
// the oldest.
InSimResendEntry InSimResendQueue[INSIM_RESEND_ENTRIES];
int InSimResendCount = 0;
char InSimPort[8];
int InSimEnabled = 0;
// Set by the client's TMS packet; while it is 0, StepStoppedClock ignores the client's steps.
int InSimTimeStop = 0;
// Filled by CameraRequest from a CPP packet; pending is raised there for a free camera request and
// not for the other views.
ExternalCameraRecord ExternalCameraRequest = {};

namespace {

constexpr uint32_t RESEND_CHECK_MS = 100;
// Datagrams handled in one frame at most: a flood waits for the next frame
// instead of holding the main loop.
constexpr int MAX_DATAGRAMS_A_FRAME = 64;

bool Quiet() { return (InSimLink.flags & ISF_QUIET) != 0; }

// InSim's own warning lines, which the quiet flag holds back.
void Warn(const char* text) {
  if (!Quiet()) AddMessage(text, &ColourPaleRed, -1);
}
void WarnInt(const char* format, int value) {
  if (!Quiet()) AddMessageInt(format, value, &ColourPaleRed);
}

RaceSession* Session() { return CurrentRaceSession; }

// Clamps the session's count to 0..MAX_DRIVER_SLOTS, so loops over the slots stay inside the
// array. No session counts as 0 slots, so an index below this count also proves that Session() is
// not null.
int SlotCount() {
  RaceSession* s = Session();
  if (!s) return 0;
  return s->slotCount < 0 ? 0 : s->slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : s->slotCount;
}

// The index of a slot of the current session, or -1.
int SlotIndexOf(const DriverSlot* slot) {
  RaceSession* s = Session();
  if (!s || !slot || slot < s->slots || slot >= s->slots + MAX_DRIVER_SLOTS) return -1;
  return (int)(slot - s->slots);
}

// A connection's user name, or nothing for an index outside the list.
void CopyUserName(char (&out)[24], int connection) {
  memset(out, 0, sizeof out);
  if (connection < 0 || connection >= ConnectionCount || connection >= MAX_CONNECTIONS) return;
  // The stored name may fill its field to the last byte, so the end is forced after the copy.
  memcpy(out, GameConnections[connection].userName, sizeof out);
  out[23] = 0;
}
// A connection's player name, cut to 23 characters.
void CopyConnectionName(char (&out)[24], int connection) {
  memset(out, 0, sizeof out);
  if (connection < 0 || connection >= ConnectionCount || connection >= MAX_CONNECTIONS) return;
  memcpy(out, GameConnections[connection].name, sizeof out);
  out[23] = 0;
}
// The user name of a human driver's connection; none for a computer driver.
void SlotUserName(char (&out)[24], const DriverSlot* slot) {
  memset(out, 0, sizeof out);
  // A computer driver's connection index is not looked up, so its record goes out with a blank
  // user name.
  if (slot->info.kind == PLAYER_LOCAL_AI || slot->info.kind == PLAYER_REMOTE_AI) return;
  CopyUserName(out, slot->info.connectionIndex);
}

// Packs a record into its wire size and sends it once. The result is -1 when Write refuses the
// record or the link is not connected, else what the socket call returned.
template <class P>
int SendRecord(const P& p) {
  uint8_t bytes[P::SIZE];
  if (!Write(p, bytes, P::SIZE)) return -1;
  return InSimSend(bytes, P::SIZE);
}
// Like SendRecord, but InSimSendReliable overwrites the last two bytes with the packet's id, which
// is why callers leave that part of the record unset.
template <class P>
int SendReliableRecord(const P& p) {
  uint8_t bytes[P::SIZE];
  if (!Write(p, bytes, P::SIZE)) return -1;
  return InSimSendReliable(bytes, P::SIZE);
}

// The one place typed lines from the client are run as the local player's.
void RunClientLine(const char* line) { RunTextCommand(nullptr, line, 0); }

// ---- Open errors.

int OpenFailed(const char* detail, const Colour* colour) {
  char line[96];
  snprintf(line, sizeof line, "InSim::Initialise : %s", detail);
  AddMessage(line, colour, -1);
  if (InSimLink.socket != SYS_NO_SOCKET) SysCloseSocket(InSimLink.socket);
  InSimLink.socket = SYS_NO_SOCKET;
  WinsockRelease(WU_INSIM);
  InSimLink.state = INSIM_OFF;
  return 0;
}

// The configured port text as a port: -1 when it is no number of 0-65535.
int PortOf(const char* text, size_t size) {
  char digits[16] = {};
  // The port field may lack a terminating zero, so at most 15 characters go into a zeroed copy.
  memcpy(digits, text, strnlen(text, size < sizeof digits - 1 ? size : sizeof digits - 1));
  if (!digits[0]) return -1;
  char* end = nullptr;
  long value = strtol(digits, &end, 10);
  // strtol must have used up the whole text: "2000" gives 2000, while "2000x" and "70000" give -1.
  return *end == 0 && value >= 0 && value <= 65535 ? (int)value : -1;
}

// ---- Requests.

void SendVersion() {
  Ver v;
  SetTag(v.tag, "VER");
  CopyText(v.version, "0.5P5", sizeof v.version);
  CopyText(v.product, "K2", sizeof v.product);
  v.inSimVersion = 2;
  SendRecord(v);
}

void SendCameraPosition() {
  Cpp c;
  SetTag(c.tag, "CPP");
  // A dedicated host has no view to describe, so the client gets a record with nothing but its tag
  // filled in.
  if (RunMode != RUN_NORMAL) {
    SendRecord(c);
    return;
  }
  const uint16_t flags = InSimStateFlags();
  View* view = CurrentView;
  if (flags & ISS_FREE_CAMERA) {
    if (view) {
      FixedVector p = view->position;
      // When following, the position is sent relative to the viewed car: a camera at x 500 with
      // the car at x 300 gives 200. Without a viewed car it is all zero.
      if (flags & ISS_FOLLOW) {
        Car* car = GetViewedCar();
        p = car ? FixedVector{FixedSub(p.x, car->position.x), FixedSub(p.y, car->position.y),
                              FixedSub(p.z, car->position.z)}
                : FixedVector{0, 0, 0};
      }
      c.x = p.x;
      c.y = p.y;
      c.z = p.z;
      c.heading = view->heading;
      c.pitch = view->pitch;
    }
    c.fov = Config.editorFov;
  } else {
    c.fov = Config.driverFov;
    // From view type 3 up the angles are the look angles, roll included; below that, heading and
    // pitch come from the view and roll is left alone.
    if (ViewType >= 3) {
      float h = 0, p = 0, r = 0;
      GetLookAngles(&h, &p, &r);
      // Half a turn is 32768, so a quarter turn gives 16384 and minus a quarter turn gives -16384,
      // sent as 49152. The clamp keeps exactly half a turn from overflowing into the opposite
      // sign.
      auto angle = [](float radians) {
        int32_t v = RoundToInt((double)radians * 32768.0 / M_PI);
        return (uint16_t)(int16_t)(v < -32767 ? -32767 : v > 32767 ? 32767 : v);
      };
      c.heading = angle(h);
      c.pitch = angle(p);
      c.roll = angle(r);
    } else if (view) {
      c.heading = view->heading;
      c.pitch = view->pitch;
    }
  }
  c.playerIndex = (uint8_t)InSimViewedPlayerIndex();
  c.viewType = (uint8_t)ViewType;
  c.time = 0;
  c.flags = flags;
  SendRecord(c);
}

// Delay 0, or a run mode other than normal, closes OutSim and clears its mode. Another delay is
// kept within 1 to 100: -5 becomes 1 and 250 becomes 100.
void OutSimRequest(int32_t delay) {
  if (RunMode == RUN_NORMAL && delay != 0) {
    AddMessage("OutSim enabled", &ColourLightGrey, -1);
    Config.outSimDelay = delay < 1 ? 1 : delay > 100 ? 100 : delay;
    if (!OutSimOpen()) {
      // The InSim client itself becomes the OutSim target, by the address it sent its ISI packet
      // from and the reply port it gave there.
      char ip[16];
      SysAddressText(&InSimLink.client, ip);
      CopyText(Config.outSimIp, ip, sizeof Config.outSimIp);
      char port[8];
      snprintf(port, sizeof port, "%u", (unsigned)InSimLink.replyPort);
      CopyText(Config.outSimPort, port, sizeof Config.outSimPort);
      if (Config.outSimMode == 0) Config.outSimMode = 3;
      // Outside a race or a replay just the settings are stored, and no connection is made here.
      if (GameState == GAME_RACING || GameState == GAME_REPLAY) OutSim::UDPConnect();
    }
    return;
  }
  AddMessage("OutSim closed", &ColourLightGrey, -1);
  OutSimClose();
  Config.outSimMode = 0;
}

void CancelRaceVote() {
  // The request needs the host's side and a vote already decided; otherwise it is dropped without
  // an answer.
  if (!IsMultiplayerHost() || DecidedVoteKind == 0) return;
  const uint8_t packet[4] = {17, RC_VOTE_CANCELLED, 0, 0};
  SendGamePacket(packet, sizeof packet);
}

void StepStoppedClock(int32_t hundredths) {
  // A step moves the clock forward by no more than a millisecond count
  // holds: this frame as far as a frame goes, the next frames the rest.
  if (!InSimTimeStop || hundredths <= 0 || hundredths > INT32_MAX / 10) return;
  AddClockStep((int64_t)hundredths * 10);
}

// Id 0 is skipped because InSimSendReliable never gives it out. An empty queue also ends quietly,
// so the warning needs at least one other packet still waiting.
void Acknowledge(uint32_t id) {
  if (id == 0 || InSimResendCount == 0) return;
  for (int i = InSimResendCount - 1; i >= 0; --i)
    if (InSimResendQueue[i].requestId == id) {
      InSimDropReliable(i);
      return;
    }
  Warn("InSim : ACK for unknown packet");
}

// One key press with Shift and Ctrl as the packet says.
void KeyPress(const Sch& p) {
  // The two flags also serve the real keyboard, so they are saved here and put back once the press
  // is handled.
  const int shift = ShiftHeld, ctrl = CtrlHeld;
  // Bit 0 is Shift and bit 1 is Ctrl, so flags of 3 press the key with both.
  ShiftHeld = p.flags & 1;
  CtrlHeld = (p.flags >> 1) & 1;
  // A dedicated host takes the key into its command line. In normal mode it goes to whatever has
  // the input focus, and is lost when nothing has.
  if (RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE) {
    HostCommandKey(p.character);
  } else if (InputFocus && InputFocus->OnInput) {
    int32_t code = p.character;
    InputFocus->OnInput(InputFocus, PAGE_EVENT_KEY, &code);
  }
  ShiftHeld = shift;
  CtrlHeld = ctrl;
}

void SetStateFlag(const Sfp& p) {
  const int on = p.on != 0;
  switch (p.flag) {
    case ISS_FOLLOW:
      Config.screenOptions = on ? Config.screenOptions | 0x400 : Config.screenOptions & ~0x400;
      break;
    case ISS_SCREEN_BIT8:
      Config.screenOptions = on ? Config.screenOptions | 0x8 : Config.screenOptions & ~0x8;
      break;
    case ISS_SHOW_INTERFACE:
      ShowInterface = p.on & 1;
      break;
    case ISS_MP_SPEEDUP:
      SetMpSpeedupFromController(p.on & 1);
      break;
    case ISS_SOUND_PAUSED:
      // The dedicated hosts have no sound output to switch.
      if (RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE || !SoundOutputOpen) break;
      // Acts on a change alone, so a repeated packet with the same value does not pause or start
      // the output twice.
      if (on && !SoundPaused) PauseSoundOutput();
      else if (!on && SoundPaused) StartSoundOutput();
      break;
    default:
      Warn("Unknown StateFlagsPack");
  }
}

void ViewCarRequest(const Scc& p) {
  RaceSession* s = Session();
  if (!s) return;
  // 255 stands for "leave as it is", here and in the player index below.
  if (p.viewType != 255) SetViewType(p.viewType);
  // A player id other than 0 wins over the index. If no slot carries that id the view stays on its
  // car; the index is not tried instead.
  if (p.playerId != 0) {
    for (int i = 0; i < SlotCount(); ++i)
      if (s->slots[i].info.playerId == p.playerId) ViewCarInSlot(i);
  } else if (p.playerIndex != 255 && p.playerIndex < SlotCount()) {
    ViewCarInSlot(p.playerIndex);
  }
}

// Carries out a CPP packet in three steps: store the request, switch view type and car, then enter
// or leave the free camera. Outside the free camera, view types from 3 up can also have their look
// angles overridden.
void CameraRequest(const Cpp& p) {
  if (RunMode != RUN_NORMAL) return;
  ExternalCameraRecord& r = ExternalCameraRequest;
  r.position = {p.x, p.y, p.z};
  r.heading = p.heading;
  r.pitch = p.pitch;
  r.fov = p.fov;
  r.time = p.time;
  r.flags = p.flags;
  // Taken before the switches below, which would otherwise hide whether the view, the car or the
  // override changed.
  const int oldView = ViewType, oldPlayer = InSimViewedPlayerIndex(), wasOverride = LookOverrideActive();
  if (p.viewType != 255) SetViewType(p.viewType);
  if (p.playerIndex != 255 && p.playerIndex < SlotCount()) ViewCarInSlot(p.playerIndex);
  const bool freeCameraInUse = LayoutEditorCameraMode != 2;
  if (p.flags & ISS_FREE_CAMERA) {
    r.pending = 1;
    // Entering the free camera from another view sets the time to 0. When it is already in use,
    // the packet's time stands.
    if (!freeCameraInUse) {
      r.time = 0;
      OpenLayoutEditor();
    }
    return;
  }
  // The packet's time survives here only if the view type and the viewed car both stayed the same.
  // Leaving the free camera sets it to 0 in either case.
  if (!freeCameraInUse) {
    if (ViewType != oldView || InSimViewedPlayerIndex() != oldPlayer) r.time = 0;
  } else {
    r.time = 0;
    LayoutEditor::RequestExit();
  }
  if (ViewType >= 3) {
    if (p.flags & ISS_LOOK_OVERRIDE) {
      // Done when an override begins with a time; one that is already running goes straight on to
      // its new angles.
      if (!wasOverride && r.time != 0) HoldLookOverride();
      const float toRadians = (float)(M_PI / 32768.0);
      // The 16-bit angles are read as signed: 49152 means -16384, a quarter turn the other way or
      // about -1.571 radians. Milliseconds become seconds, so 500 is passed as 0.5.
      SetLookOverride((float)(int16_t)p.heading * toRadians, (float)(int16_t)p.pitch * toRadians,
                      (float)(int16_t)p.roll * toRadians, (float)r.time * 0.001f);
    } else {
      ClearLookOverride();
    }
  }
}

void TypedLine(const Mst& p) {
  // The text is used as a C string from here on, so the last of its 64 bytes must be 0.
  if (p.text[63] != 0) {
    Warn("Invalid MST packet");
    return;
  }
  if (p.text[0] == '/') {
    char word[16];
    SplitCommandWord(word, p.text);
    // The word "me" and the words to which ClassifyCommandWord gives a class must pass
    // ActionAllowed; other commands run without that check.
    const bool limited = strcasecmp(word, "me") == 0 || ClassifyCommandWord(word) != 0;
    if (limited && !ActionAllowed()) return;
    RunClientLine(p.text);
    return;
  }
  // Plain text is held to ActionAllowed on a guest, while a host or an offline game runs it
  // directly.
  if (MultiplayerActive && !MultiplayerHostFlag && !ActionAllowed()) return;
  RunClientLine(p.text);
}

void MessageToConnection(const Mtc& p) {
  if (p.text[63] != 0) {
    Warn("Invalid MTC packet");
    return;
  }
  int connection = p.connection;
  // A player id other than 0 wins over the connection number and is resolved through the player's
  // slot to the connection that owns it. An unknown id ends the request.
  if (p.playerId != 0) {
    RaceSession* s = Session();
    int slot = s ? s->SlotIndexByPlayerId(p.playerId) : -1;
    if (slot < 0 || slot >= SlotCount()) return;
    connection = s->slots[slot].info.connectionIndex;
  }
  // Connection 0 is this machine, so the text is shown here and no packet is needed.
  if (connection == 0) {
    AddInfoMessage(p.text);
    return;
  }
  if (connection < 1 || connection >= ConnectionCount || connection >= MAX_CONNECTIONS) return;
  // Four header bytes and 64 bytes of text make up packet 43, the system message.
  uint8_t packet[68] = {43, 0, 0, 0};
  memcpy(packet + 4, p.text, 64);
  // The peer's index can differ from the connection's, so it is looked up; a connection without a
  // peer gets nothing.
  const int peer = FindConnectionIndex(connection);
  if (peer >= 0) SendToConnection(peer, packet, sizeof packet);
}

void SetInterval(int32_t ms) {
  // A negative interval asks for nothing, like 0.
  InSimLink.interval = ms <= 0 ? 0 : ms <= 100 ? 100 : ms;
}

// Packets of 8 bytes.
void HandleTiny(const uint8_t* bytes) {
  Tiny t;
  Read(bytes, Tiny::SIZE, &t);
  const int32_t value = (int32_t)t.value;
  // SST sends back the state bytes stored by InSimInit or InSimUpdate; it does not build a new
  // state.
  if (TagIs(bytes, "VER")) SendVersion();
  else if (TagIs(bytes, "SST")) InSimSend(InSimLink.lastState, sizeof InSimLink.lastState);
  else if (TagIs(bytes, "SCP")) SendCameraPosition();
  else if (TagIs(bytes, "SSP")) OutSimRequest(value);
  else if (TagIs(bytes, "ISC")) {
    AddMessage("InSimClose : waiting for connection", &ColourPaleRed, -1);
    InSimClose();
  }
  else if (TagIs(bytes, "VTC")) CancelRaceVote();
  else if (TagIs(bytes, "GTH")) InSimSendTagged("RTP", Session() ? Session()->stepClock : 0);
  else if (TagIs(bytes, "TMS")) InSimTimeStop = value;
  else if (TagIs(bytes, "STP")) StepStoppedClock(value);
  else if (TagIs(bytes, "ACK")) Acknowledge(t.value);
  else if (TagIs(bytes, "SCH")) {
    Sch p;
    Read(bytes, Sch::SIZE, &p);
    KeyPress(p);
  } else if (TagIs(bytes, "SFP")) {
    Sfp p;
    Read(bytes, Sfp::SIZE, &p);
    SetStateFlag(p);
  } else if (TagIs(bytes, "SCC")) {
    Scc p;
    Read(bytes, Scc::SIZE, &p);
    ViewCarRequest(p);
  } else if (TagIs(bytes, "RES")) {
    // RES, NPL and NCN carry an index chosen by the client, so it is tested against the current
    // count before the array is touched. A bad index gets no answer.
    RaceSession* s = Session();
    if (s && value >= 0 && value < s->resultCount && value < MAX_DRIVER_SLOTS) InSimSendResult(&s->results[value], value);
  } else if (TagIs(bytes, "NPL")) {
    if (value >= 0 && value < SlotCount()) InSimSendNewPlayer(&Session()->slots[value]);
  } else if (TagIs(bytes, "NCN")) {
    if (value >= 0 && value < ConnectionCount && value < MAX_CONNECTIONS) InSimSendNewConnection(value);
  } else if (TagIs(bytes, "NLP")) InSimSendNodeLap();
  else if (TagIs(bytes, "MCI")) InSimSendCarInfo();
  else if (TagIs(bytes, "NLI")) SetInterval(value);
  else if (TagIs(bytes, "ISM")) InSimSendMultiplayerStart(MultiplayerActive && !MultiplayerReplayPlaying);
  else Warn("Unknown InSimPack");
}

// A message line's text without its colour codes, in a field of n bytes.
void StripColours(char* out, const char* text, int n) {
  CopyWithoutColourCodes(out, text, n - 1);
  out[n - 1] = 0;
}

// Whether car information can be built now.
bool CarInfoAvailable() {
  return SessionType != 0 && CurrentWorld && CurrentWorld->currentPath && Session() && SlotCount() > 0;
}

uint16_t AngleOf(double radians) {
  // The cast wraps negative angles into the upper half: minus a quarter turn is -16384 and becomes
  // 49152. Half a turn is 32768 and still fits.
  return (uint16_t)(int32_t)RoundToInt(radians * 32768.0 / M_PI);
}

// The slot must have a car: both senders test that before they call, since it is read here without
// a check.
void FillCarEntry(CarInfoEntry* e, const DriverSlot& slot) {
  const Car* car = slot.car;
  e->node = (uint16_t)(car->follower.node < 0 ? 0 : car->follower.node);
  // Laps are counted from 1 for the client: a car with no lap done is on lap 1.
  e->lap = (uint8_t)(car->lapsDone + 1);
  e->playerId = slot.info.playerId;
  e->x = car->position.x;
  e->y = car->position.y;
  e->z = car->position.z;
  const Vec3 v = car->velocity;
  // A speed of 100 becomes 32768, and the 16-bit field is full at just under 200, where the clamp
  // below holds it.
  const double speed = std::sqrt((double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z) * 327.68;
  const int32_t s = RoundToInt(speed);
  e->speed = (uint16_t)(s < 0 ? 0 : s > 65535 ? 65535 : s);
  // The angle is 0 along +y and grows towards -x, so a car moving straight along -x gets a quarter
  // turn, 16384. The heading below uses the same convention.
  e->direction = AngleOf(DetAtan2(-(double)v.x, (double)v.y));
  const float* m = car->orientation.m;
  // m is stored row by row, so m[1] and m[4] are the world x and y parts of the car's own y axis.
  // Heading is thus where the car points, and direction where it moves.
  e->heading = AngleOf(DetAtan2(-(double)m[1], (double)m[4]));
  // The yaw rate: the world z part of the angular velocity, which is the
  // world inverse inertia (R I^-1 R^T) applied to the angular momentum.
  const float* I = car->inverseInertia.m;
  const Vec3 L = car->angularMomentum;
  double local[3], spun[3];
  // Taking column i of the matrix multiplies by R^T, which turns the angular momentum into the
  // car's own axes; the next line applies the inverse inertia there.
  for (int i = 0; i < 3; ++i) local[i] = (double)m[i] * L.x + (double)m[3 + i] * L.y + (double)m[6 + i] * L.z;
  for (int i = 0; i < 3; ++i) spun[i] = I[3 * i] * local[0] + I[3 * i + 1] * local[1] + I[3 * i + 2] * local[2];
  const double yawRate = (double)m[6] * spun[0] + (double)m[7] * spun[1] + (double)m[8] * spun[2];
  // Half a turn per second becomes 8192. The clamp at 32767 is reached just short of two full
  // turns per second.
  const int32_t rate = RoundToInt(yawRate * 8192.0 / M_PI);
  e->turnRate = (int16_t)(rate < -32767 ? -32767 : rate > 32767 ? 32767 : rate);
}

// Sends again what the client has not acknowledged for INSIM_RESEND_MS and gives up on a packet
// that has had its INSIM_MAX_SENDS sends, the first one included.
void ResendDue() {
  for (int i = 0; i < InSimResendCount;) {
    InSimResendEntry& e = InSimResendQueue[i];
    // An unsigned difference, so it stays right when the millisecond clock wraps.
    if (InSimLink.clock - e.time < INSIM_RESEND_MS) {
      ++i;
      continue;
    }
    if (e.count >= INSIM_MAX_SENDS) {
      WarnInt("InSim : discarding unacknowledged packet (%d)", e.requestId);
      // The next entry moves into this place, so i must not advance or that entry would be passed
      // over.
      InSimDropReliable(i);
      continue;
    }
    // The stored bytes go out unchanged, id included, so an ACK for either copy settles the
    // packet.
    InSimSend(e.bytes, e.length);
    ++e.count;
    e.time = InSimLink.clock;
    ++i;
  }
}

}  // namespace

// ---- The link.

int InSim::Initialise() {
  // Opening starts with a shutdown, so a second call replaces the old socket and drops the old
  // client.
  InSimShutdown();
  if (!WinsockUse(WU_INSIM)) {
    AddMessage("InSim::Initialise : WSAStartup failed", &ColourPaleRed, -1);
    return 0;
  }
  InSimLink.socket = SysOpenUdpSocket();
  if (InSimLink.socket == SYS_NO_SOCKET) return OpenFailed("could not create socket", &ColourPaleRed);
  const int port = PortOf(InSimPort, sizeof InSimPort);
  // An unusable port gets a placeholder of 0 here; the test before the bind then refuses it, so no
  // socket is ever bound to a port of the system's choice by mistake.
  SysSocketAddress local = SysMakeAddress(SYS_ADDRESS_ANY, port < 0 ? 0 : port);
  char ip[sizeof Config.gameIp + 1] = {};
  memcpy(ip, Config.gameIp, sizeof Config.gameIp);
  // Text that does not begin with a digit, or that cannot be parsed, means listening on every
  // local address.
  if (isdigit((unsigned char)ip[0]) && !SysParseAddress(ip, port, &local)) local = SysMakeAddress(SYS_ADDRESS_ANY, port);
  if (port < 0 || SysBindSocket(InSimLink.socket, &local) != 0) return OpenFailed("bind failed", &ColourGrey);
  // Asks for read events, which InSimUpdate polls before each receive.
  if (SysEventSelect(InSimLink.socket, NETEV_READ) != 0) return OpenFailed("WSAEventSelect failed", &ColourGrey);
  InSimLink.state = INSIM_WAITING;
  return 1;
}

// Can be called in any state, even before the first open, as InSim::Initialise does.
void InSimShutdown() {
  if (InSimLink.state == INSIM_CONNECTED) InSimClose();
  if (InSimLink.socket != SYS_NO_SOCKET) SysCloseSocket(InSimLink.socket);
  InSimLink.socket = SYS_NO_SOCKET;
  WinsockRelease(WU_INSIM);
  InSimLink.state = INSIM_OFF;
  InSimResendCount = 0;
}

// Drops the client but keeps the socket, so a new ISI packet can link again. A link that is off
// stays off.
void InSimClose() {
  if (InSimLink.state != INSIM_OFF) InSimLink.state = INSIM_WAITING;
  InSimResendCount = 0;
}

void InSimInit(const uint8_t* packet, const SysSocketAddress* sender) {
  Isi p;
  if (!Read(packet, Isi::SIZE, &p)) return;
  // Both passwords are copied into zeroed buffers one byte longer than their fields, so that a
  // full field still ends. The comparison ignores case.
  char admin[sizeof Config.gameAdmin + 1] = {};
  memcpy(admin, Config.gameAdmin, sizeof Config.gameAdmin);
  char given[sizeof p.admin + 1] = {};
  memcpy(given, p.admin, sizeof p.admin);
  if (admin[0] && strcasecmp(admin, given) != 0) {
    Warn("InSim : Admin password does not match");
    return;
  }
  // Without an admin password only a program on this machine may take the
  // link: it can type lines with the host's rights.
  if (!admin[0] && (sender->address >> 24) != 127) {
    Warn("InSim : packet from unauthorised IP address");
    return;
  }
  // An ISI packet may arrive while a client is linked; closing first throws away the packets that
  // waited for the earlier client's ACK.
  InSimClose();
  InSimLink.client = *sender;
  InSimLink.replyPort = p.replyPort;
  InSimLink.flags = p.flags;
  // The packet counts in seconds and the link in milliseconds: 2 becomes 2000.
  InSimLink.interval = p.interval * 1000;
  // InSimUpdate moves the clock on only while connected, so it must be read afresh before the
  // timers below are set from it.
  InSimLink.clock = SysMilliseconds();
  InSimLink.lastReceived = InSimLink.lastSent = InSimLink.clock;
  InSimLink.nextCarInfo = InSimLink.clock + (uint32_t)InSimLink.interval;
  InSimLink.nextResendCheck = InSimLink.clock + RESEND_CHECK_MS;
  AddMessageInt("InSimInit : port %d", p.replyPort, &ColourLightGrey);
  // The starting state is stored but not sent: InSimUpdate sends nothing until it changes, and a
  // client that wants it at once asks with SST.
  InSimBuildState(InSimLink.lastState);
  InSimLink.state = INSIM_CONNECTED;
}

void InSimHandleDatagram(const uint8_t* bytes, int length, const SysSocketAddress* sender) {
  // Every packet is a whole number of 4-byte words: anything else is no
  // packet at all and goes without a word, like a short one.
  if (!bytes || length < 4 || length > INSIM_MAX_DATAGRAM || length % 4 != 0 || bytes[3] != 0) return;
  if (InSimLink.state == INSIM_OFF) return;
  // Tested before the state and the address, because ISI is what creates a link and may come from
  // a new client; InSimInit makes its own checks.
  if (length == Isi::SIZE && TagIs(bytes, "ISI")) {
    InSimInit(bytes, sender);
    return;
  }
  if (InSimLink.state != INSIM_CONNECTED) {
    Warn("InSim : packet received before ISI packet");
    return;
  }
  // The address is compared but not the port, so a client may send from a different socket than
  // the one that sent ISI.
  if (sender->address != InSimLink.client.address) {
    Warn("InSim : packet from unauthorised IP address");
    return;
  }
  // Set before the tag is known, so even a packet that turns out unknown holds off the timeout.
  InSimLink.lastReceived = InSimLink.clock;
  // The length picks the record and the tag confirms it. A known length with a wrong tag breaks
  // out to the same warning as an unknown length.
  switch (length) {
    case Tiny::SIZE:
      HandleTiny(bytes);
      return;
    case Mod::SIZE:
      if (TagIs(bytes, "MOD")) return InSimSetScreenMode(bytes);
      break;
    case Cpp::SIZE:
      if (TagIs(bytes, "CPP")) {
        Cpp p;
        Read(bytes, Cpp::SIZE, &p);
        return CameraRequest(p);
      }
      break;
    case Mst::SIZE:
      if (TagIs(bytes, "MST")) {
        Mst p;
        Read(bytes, Mst::SIZE, &p);
        return TypedLine(p);
      }
      break;
    case Mtc::SIZE:
      if (TagIs(bytes, "MTC")) {
        Mtc p;
        Read(bytes, Mtc::SIZE, &p);
        return MessageToConnection(p);
      }
      break;
    default:
      break;
  }
  WarnInt("Unknown packet (%d bytes)", length);
}

int InSimReceive() {
  if (InSimLink.socket == SYS_NO_SOCKET) return 0;
  // One byte more than the largest datagram shows an oversized one, which
  // is dropped as the socket library drops a datagram too big for its buffer.
  uint8_t bytes[INSIM_MAX_DATAGRAM + 1];
  SysSocketAddress from = {};
  const int n = SysReceiveFrom(InSimLink.socket, bytes, sizeof bytes, &from);
  if (n < 0) return 0;
  // An oversized datagram is skipped but still returns 1, so InSimUpdate goes on to the next one.
  if (n <= INSIM_MAX_DATAGRAM) InSimHandleDatagram(bytes, n, &from);
  return 1;
}

// While connected, sends what is due before it reads; while waiting it only reads, which is how an
// ISI packet gets in.
void InSimUpdate() {
  if (InSimLink.state == INSIM_OFF) return;
  if (InSimLink.state == INSIM_CONNECTED) {
    // Read once a frame, so the timers below and the sends of this frame share one time.
    InSimLink.clock = SysMilliseconds();
    uint8_t state[28];
    InSimBuildState(state);
    // Compared as packed bytes, so a change in a single field sends the whole record again.
    if (memcmp(state, InSimLink.lastState, sizeof state) != 0) {
      memcpy(InSimLink.lastState, state, sizeof state);
      InSimSend(state, sizeof state);
    }
    if (InSimLink.interval != 0 && (InSimLink.flags & ISF_RACE) &&
        (int32_t)(InSimLink.clock - InSimLink.nextCarInfo) > 0) {
      if (InSimLink.flags & ISF_MCI) InSimSendCarInfo();
      else InSimSendNodeLap();
      // Counted from the due time and not from the clock, so late frames do not slow the rate: due
      // at 1000 and sent at 1016, the next is still due at 1100 with an interval of 100.
      InSimLink.nextCarInfo += (uint32_t)InSimLink.interval;
    }
    if (InSimLink.clock - InSimLink.lastReceived > INSIM_TIMEOUT_MS) {
      AddMessage("InSim timeout : waiting for connection", &ColourLightGrey, -1);
      InSimClose();
    } else if ((InSimLink.flags & ISF_KEEP_ALIVE) && InSimLink.clock - InSimLink.lastSent > INSIM_KEEP_ALIVE_MS) {
      InSimSendTagged("ACK", 0);
      InSimLink.lastSent = InSimLink.clock;
    }
    // The timeout above may have just closed the link, so the state is tested again.
    if (InSimLink.state == INSIM_CONNECTED && (InSimLink.flags & ISF_RELIABLE) &&
        (int32_t)(InSimLink.clock - InSimLink.nextResendCheck) > 0) {
      ResendDue();
      InSimLink.nextResendCheck += RESEND_CHECK_MS;
    }
  }
  // The state is tested before each datagram, because the one just handled may have shut the link
  // down.
  for (int i = 0; i < MAX_DATAGRAMS_A_FRAME && InSimLink.state != INSIM_OFF; ++i) {
    SysNetworkEvents events = {};
    if (SysEnumNetworkEvents(InSimLink.socket, &events) != 0 || !(events.events & NETEV_READ)) break;
    if (!InSimReceive()) break;
  }
}

int InSimSend(const void* bytes, int length) {
  if (InSimLink.state != INSIM_CONNECTED || InSimLink.socket == SYS_NO_SOCKET) return -1;
  SysSocketAddress to = InSimLink.client;
  // A reply port of 0 means answering to the port the ISI packet came from.
  if (InSimLink.replyPort != 0) to.port = InSimLink.replyPort;
  InSimLink.lastSent = InSimLink.clock;
  return SysSendTo(InSimLink.socket, bytes, length, &to);
}

int InSimSendTagged(const char* tag, uint32_t value) {
  Tiny t;
  SetTag(t.tag, tag);
  t.value = value;
  return SendRecord(t);
}

// Writes the next id into the last two bytes of the caller's buffer, sends it and, if the client
// asked for reliable packets, keeps a copy for ResendDue. The minimum of 6 bytes is a 4-byte tag
// and the id.
int InSimSendReliable(uint8_t* bytes, int length) {
  if (length < 6 || length > INSIM_MAX_DATAGRAM) return -1;
  // After the largest id the count wraps to 0, which Acknowledge ignores, so it moves on to 1.
  if (++InSimLink.requestId == 0) InSimLink.requestId = 1;
  const uint16_t id = InSimLink.requestId;
  // Low byte first: id 258 is written as 2, 1.
  bytes[length - 2] = (uint8_t)id;
  bytes[length - 1] = (uint8_t)(id >> 8);
  const int result = InSimSend(bytes, length);
  if (InSimLink.flags & ISF_RELIABLE) {
    // A full queue gives up its oldest packet to make room for the new one.
    if (InSimResendCount == INSIM_RESEND_ENTRIES) {
      WarnInt("InSim : discarding unacknowledged packet (%d)", InSimResendQueue[0].requestId);
      InSimDropReliable(0);
    }
    InSimResendEntry& e = InSimResendQueue[InSimResendCount++];
    e.time = InSimLink.clock;
    // The send above counts as the first, so ResendDue adds to 1.
    e.count = 1;
    e.length = (uint8_t)length;
    e.requestId = id;
    memcpy(e.bytes, bytes, (size_t)length);
  }
  return result;
}

void InSimDropReliable(int index) {
  if (index < 0 || index >= InSimResendCount) return;
  // Moves the later entries down by one, which keeps the queue in order of age.
  memmove(&InSimResendQueue[index], &InSimResendQueue[index + 1],
          sizeof(InSimResendEntry) * (size_t)(InSimResendCount - 1 - index));
  --InSimResendCount;
}

int InSimCarInfoOn() { return InSimLink.state == INSIM_CONNECTED && (InSimLink.flags & ISF_RACE) != 0; }

// ---- State.

uint16_t InSimStateFlags() {
  uint16_t f = 0;
  if (GameState == GAME_RACING) f |= ISS_GAME;
  if (GameState == GAME_REPLAY) f |= ISS_REPLAY;
  if (GamePaused) f |= ISS_PAUSED;
  if (LayoutEditorCameraMode == 0 || LayoutEditorCameraMode == 1) f |= ISS_FREE_CAMERA;
  // Mode 1 sets this bit on top of the free camera bit from the line before.
  if (LayoutEditorCameraMode == 1) f |= ISS_FREE_CAMERA_HIGH;
  if (Config.screenOptions & 0x400) f |= ISS_FOLLOW;
  if (Config.screenOptions & 0x8) f |= ISS_SCREEN_BIT8;
  if (ShowInterface) f |= ISS_SHOW_INTERFACE;
  if (AskPage("entry.idle")) f |= ISS_FRONT_END;
  if (MultiplayerActive && !MultiplayerReplayPlaying) f |= ISS_MULTI;
  if (RunMode == RUN_NORMAL && Config.mpSpeedupOpt) f |= ISS_MP_SPEEDUP;
  if (Config.startWindowed) f |= ISS_WINDOWED;
  if (SoundOutputOpen && SoundPaused) f |= ISS_SOUND_PAUSED;
  if (LookOverrideActive()) f |= ISS_LOOK_OVERRIDE;
  return f;
}

// 0 is also the answer when no car is viewed or the car is in no slot, so it does not prove that
// slot 0 is being watched.
int InSimViewedPlayerIndex() {
  RaceSession* s = Session();
  Car* car = s ? GetViewedCar() : nullptr;
  if (!car) return 0;
  for (int i = 0; i < SlotCount(); ++i)
    if (s->slots[i].car == car) return i;
  return 0;
}

void InSimBuildState(uint8_t out[28]) {
  Sta s;
  SetTag(s.tag, "STA");
  s.timeFactor = TimeFactor;
  s.flags = InSimStateFlags();
  s.viewType = (uint8_t)ViewType;
  s.viewedPlayer = (uint8_t)InSimViewedPlayerIndex();
  s.players = (uint8_t)SlotCount();
  s.connections = (uint8_t)ConnectionCount;
  s.results = Session() ? Session()->resultCount : 0;
  s.sessionType = (uint8_t)SessionType;
  s.qualifyMinutes = (uint8_t)RaceQualifyMinutes;
  s.raceLaps = (uint8_t)RaceLaps;
  char code[16] = {};
  TrackConfigCode(code);
  CopyText(s.track, code, sizeof s.track);
  s.weather = (uint8_t)RaceWeather;
  s.wind = (uint8_t)RaceWind;
  Write(s, out, Sta::SIZE);
}

// Bit 1 marks skeleton 1 and bit 2 a computer driver, so a computer driver with that skeleton
// gives 3.
int InSimPlayerFlags(const DriverSlot* slot) {
  int flags = 0;
  if (HumanSystem::SkeletonOfFigure(&Humans, slot->info.figure) == 1) flags |= 1;
  if (slot->info.kind == PLAYER_LOCAL_AI || slot->info.kind == PLAYER_REMOTE_AI) flags |= 2;
  return flags;
}

void InSimSetScreenMode(const uint8_t* packet) {
  Mod p;
  if (!Read(packet, Mod::SIZE, &p)) return;
  // The dedicated hosts have no display device to switch.
  if (RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE) return;
  if (CurrentWorld && CurrentWorld->IsLoading()) return;
  // A size of 0 by 0 asks for the window; nothing happens when the game is already in one.
  if (p.width == 0 && p.height == 0) {
    if (!Config.startWindowed) GoToWindow();
    return;
  }
  const AdapterRecord* adapter = CurrentAdapterInfo();
  int found = -1;
  for (int i = 0; adapter && adapter->modes && i < adapter->modeCount; ++i) {
    const DisplayModeRecord& m = adapter->modes[i];
    // Size and colour depth must match exactly, and the refresh rate may not exceed the one asked
    // for. The search runs to the end, so the last fitting mode wins: of 60, 75 and 85 in that
    // order, a request for 80 takes 75.
    if (m.skip == 0 && (int)m.is16Bit == p.bits16 && (int)m.refresh <= p.refreshRate && m.width == p.width &&
        m.height == p.height)
      found = i;
  }
  if (found < 0) {
    Warn("InSim : unavailable screen mode");
    return;
  }
  if (Config.startWindowed || found != DisplayModeIndex) GoToFullScreen(found);
}

// ---- Senders.

void InSimSendVoteNotify(int connection, int kind) {
  Vtn p;
  SetTag(p.tag, "VTN");
  p.connection = (uint8_t)connection;
  p.kind = (uint8_t)kind;
  SendRecord(p);
}

void InSimSendVoteCancel() { InSimSendTagged("VTC", 0); }
void InSimSendVoteAction(int kind) { InSimSendTagged("VTA", (uint32_t)kind); }

void InSimSendResult(const RaceResult* result, int place) {
  if (!result) return;
  Res p;
  SetTag(p.tag, "RES");
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c)
    if (strncmp(GameConnections[c].name, result->name, sizeof result->name) == 0) {
      CopyUserName(p.userName, c);
      break;
    }
  memcpy(p.playerName, result->name, sizeof result->name);
  // The plate follows directly after the name inside the same field of the packet.
  memcpy(p.playerName + sizeof result->name, result->plate, sizeof result->plate);
  // Packs the four code bytes with the first one lowest, so bytes 1, 2, 3, 0 give 0x00030201.
  p.car = (uint32_t)(uint8_t)result->carCode[0] | (uint32_t)(uint8_t)result->carCode[1] << 8 |
          (uint32_t)(uint8_t)result->carCode[2] << 16 | (uint32_t)(uint8_t)result->carCode[3] << 24;
  p.laps = result->laps;
  p.playerFlags = result->playerFlags;
  p.resultFlags = result->flags;
  p.pitStops = result->pitStops;
  RaceSession* s = Session();
  // The driver may have left since the result was made; flags and player id then keep their
  // starting values.
  if (DriverSlot* slot = s ? s->FindSlotByName(result->name) : nullptr) {
    p.flagsByte = (uint8_t)InSimPlayerFlags(slot);
    p.playerId = slot->info.playerId;
  }
  PutRaceTime(p.totalTime, result->totalTime);
  PutRaceTime(p.bestLap, result->bestLap);
  p.position = (uint8_t)place;
  p.resultCount = s ? s->resultCount : 0;
  SendReliableRecord(p);
}

void InSimSendLap(const DriverSlot* slot, int lapTime) {
  const int index = SlotIndexOf(slot);
  // The slot must lie in the current session's array, since its index comes from its address
  // there. Reports like this one also need the client's race flag, unlike direct answers to a
  // request.
  if (!InSimCarInfoOn() || index < 0) return;
  Lap p;
  SetTag(p.tag, "LAP");
  SlotUserName(p.userName, slot);
  memcpy(p.playerName, slot->info.name, sizeof p.playerName);
  memcpy(p.carName, slot->setup.carName, sizeof p.carName);
  p.carName[31] = 0;
  PutRaceTime(p.lapTime, lapTime);
  p.playerIndex = (uint8_t)index;
  p.playerId = slot->info.playerId;
  SendReliableRecord(p);
}

void InSimSendSplit(const DriverSlot* slot, int split, int splitTime) {
  const int index = SlotIndexOf(slot);
  if (!InSimCarInfoOn() || index < 0) return;
  Split p;
  SetTag(p.tag, split <= 3 ? "SP1" : split == 4 ? "SP2" : "SP3");
  PutRaceTime(p.time, splitTime);
  p.playerIndex = (uint8_t)index;
  p.playerId = slot->info.playerId;
  SendReliableRecord(p);
}

void InSimSendNewPlayer(const DriverSlot* slot) {
  const int index = SlotIndexOf(slot);
  // A slot whose connection is not in the list is not reported.
  if (index < 0 || slot->info.connectionIndex >= ConnectionCount) return;
  Npl p;
  SetTag(p.tag, "NPL");
  SlotUserName(p.userName, slot);
  memcpy(p.playerName, slot->info.name, sizeof slot->info.name);
  memcpy(p.playerName + sizeof slot->info.name, slot->info.plate, sizeof slot->info.plate);
  memcpy(p.carName, slot->setup.carName, sizeof p.carName);
  p.carName[31] = 0;
  p.infoFlags = slot->info.flags;
  p.playerFlags = (uint8_t)InSimPlayerFlags(slot);
  p.playerId = slot->info.playerId;
  p.playerIndex = (uint8_t)index;
  p.players = (uint8_t)SlotCount();
  SendReliableRecord(p);
}

void InSimSendNewConnection(int index) {
  if (index < 0 || index >= ConnectionCount || index >= MAX_CONNECTIONS) return;
  Ncn p;
  SetTag(p.tag, "NCN");
  CopyUserName(p.userName, index);
  CopyConnectionName(p.playerName, index);
  p.admin = GameConnections[index].voteProtected ? 1 : 0;
  p.connection = (uint8_t)index;
  p.connections = (uint8_t)ConnectionCount;
  SendReliableRecord(p);
}

void InSimSendNodeLap() {
  if (!CarInfoAvailable()) return;
  RaceSession* s = Session();
  const TrackPath* path = CurrentWorld->currentPath;
  Nlp p;
  SetTag(p.tag, "NLP");
  p.nodeCount = (uint16_t)path->nodeCount;
  p.finishNode = (uint16_t)(path->timingNodes[0] < 0 ? 0 : path->timingNodes[0]);
  p.players = (uint8_t)SlotCount();
  for (int i = 0; i < SlotCount(); ++i) {
    // An entry's place is its slot index, so a slot without a car keeps its blank entry and the
    // later ones do not move up.
    if (!s->slots[i].car) continue;
    CarInfoEntry e;
    FillCarEntry(&e, s->slots[i]);
    p.entries[i] = {e.node, e.lap, e.playerId};
  }
  SendRecord(p);
}

void InSimSendCarInfo() {
  if (!CarInfoAvailable()) return;
  RaceSession* s = Session();
  const TrackPath* path = CurrentWorld->currentPath;
  // The cars are split over as many packets as needed, each naming its first slot. With 8 entries
  // to a packet, 20 slots would go as three packets starting at 0, 8 and 16.
  for (int first = 0; first < SlotCount(); first += MCI_ENTRIES) {
    Mci p;
    SetTag(p.tag, "MCI");
    p.nodeCount = (uint16_t)path->nodeCount;
    p.finishNode = (uint16_t)(path->timingNodes[0] < 0 ? 0 : path->timingNodes[0]);
    p.players = (uint8_t)SlotCount();
    p.firstPlayer = (uint8_t)first;
    for (int k = 0; k < MCI_ENTRIES && first + k < SlotCount(); ++k)
      if (s->slots[first + k].car) FillCarEntry(&p.entries[k], s->slots[first + k]);
    SendRecord(p);
  }
}

void InSimSendGridOrder(const uint8_t* orderPacket) {
  if (!InSimCarInfoOn() || !orderPacket) return;
  Reo p;
  SetTag(p.tag, "REO");
  RaceSession* s = Session();
  // Byte 1 of the order packet is the number of ids, which start at byte 4; the caller must pass a
  // packet that really holds that many.
  int count = orderPacket[1];
  if (count > MAX_DRIVER_SLOTS) count = MAX_DRIVER_SLOTS;
  for (int i = 0; i < count; ++i) {
    const uint8_t id = orderPacket[4 + i];
    const int slot = s ? s->SlotIndexByPlayerId(id) : -1;
    // Each place becomes a slot and id pair: ids 7 and 3 in slots 2 and 0 give 2, 7, 0, 3. An id
    // without a slot is sent with slot 0.
    p.pairs[2 * i] = (uint8_t)(slot < 0 ? 0 : slot);
    p.pairs[2 * i + 1] = id;
  }
  p.players = (uint8_t)count;
  SendReliableRecord(p);
}

void InSimSendMultiplayerStart(int active) {
  Ism p;
  SetTag(p.tag, "ISM");
  // When not active the record goes out with the host flag and name unset, which still answers the
  // client's ISM request.
  if (active) {
    p.host = MultiplayerHostFlag ? 1 : 0;
    if (MultiplayerHostFlag) memcpy(p.name, Config.gameName, sizeof p.name);
    else memcpy(p.name, JoinedHostName, sizeof p.name);
    p.name[31] = 0;
  }
  SendRecord(p);
}

// ---- Reports of the owners of their events.

void InSimMultiplayerNotice(int on) {
  if (on) InSimSendMultiplayerStart(1);
  else InSimSendTagged("MPE", 0);
}

// Call it while the connection is still in the list: the names are read from its entry, and the
// count sent is one less than the present one, so 5 connections report 4 left.
void InSimConnectionLeft(int index) {
  if (!InSimCarInfoOn() || index < 0 || index >= ConnectionCount || index >= MAX_CONNECTIONS) return;
  Cnl p;
  SetTag(p.tag, "CNL");
  CopyUserName(p.userName, index);
  CopyConnectionName(p.playerName, index);
  p.connection = (uint8_t)index;
  p.left = (uint8_t)(ConnectionCount - 1);
  SendReliableRecord(p);
}

void InSimCopyMessage(const char* line, const char* passed, int sender) {
  if (InSimLink.state != INSIM_CONNECTED) return;
  // A client that asked for MSS gets the sender's names and the passed text separately. Lines
  // without a valid sender, and clients without that flag, get the whole line as MSO.
  if ((InSimLink.flags & ISF_MSS) && sender >= 0 && sender < ConnectionCount && sender < MAX_CONNECTIONS) {
    Mss p;
    SetTag(p.tag, "MSS");
    CopyUserName(p.userName, sender);
    CopyConnectionName(p.playerName, sender);
    StripColours(p.text, passed ? passed : "", sizeof p.text);
    SendRecord(p);
    return;
  }
  Mso p;
  SetTag(p.tag, "MSO");
  StripColours(p.text, line ? line : "", sizeof p.text);
  SendRecord(p);
}

void InstallInSimMessageCopy() { MessageCopy = InSimCopyMessage; }

namespace {
// Reads the names from the slot, so the player must still be in the session when this is called.
void SendPlayerGone(const char* tag, int playerId, int playersAfter) {
  RaceSession* s = Session();
  const int index = s ? s->SlotIndexByPlayerId(playerId) : -1;
  if (index < 0 || index >= SlotCount()) return;
  const DriverSlot& slot = s->slots[index];
  PlayerGone p;
  SetTag(p.tag, tag);
  SlotUserName(p.userName, &slot);
  memcpy(p.playerName, slot.info.name, sizeof p.playerName);
  p.playerId = (uint8_t)playerId;
  p.playerIndex = (uint8_t)index;
  p.players = (uint8_t)playersAfter;
  SendReliableRecord(p);
}
void SendTinyReliable(const char* tag) {
  TinyReliable p;
  SetTag(p.tag, tag);
  SendReliableRecord(p);
}
}  // namespace

void InSimSendPlayerLeft(int playerId) {
  // The slot is still occupied here, so the count after leaving is one less; for the pits below
  // the count stays as it is.
  if (InSimCarInfoOn()) SendPlayerGone("PLL", playerId, SlotCount() - 1);
}

void InSimSendPlayerPits(int playerId) {
  if (InSimCarInfoOn()) SendPlayerGone("PLP", playerId, SlotCount());
}

void InSimSendRaceStart() {
  if (!InSimCarInfoOn()) return;
  Rst p;
  SetTag(p.tag, "RST");
  // Session type 1 reports laps and 0 minutes, the other types minutes and 0 laps.
  p.raceLaps = (uint8_t)(SessionType == 1 ? RaceLaps : 0);
  p.qualifyMinutes = (uint8_t)(SessionType != 1 ? RaceQualifyMinutes : 0);
  p.players = (uint8_t)SlotCount();
  char code[16] = {};
  TrackConfigCode(code);
  CopyText(p.track, code, sizeof p.track);
  p.weather = (uint8_t)RaceWeather;
  p.wind = (uint8_t)RaceWind;
  SendReliableRecord(p);
}

void InSimSendRaceEnd() {
  if (InSimCarInfoOn()) SendTinyReliable("REN");
}

// Call it after the connection has taken its new name: that name and the plate are read from the
// list, so the old name has to be passed in.
void InSimSendRename(int index, const char* oldName, int playerId) {
  if (!InSimCarInfoOn() || index < 0 || index >= ConnectionCount || index >= MAX_CONNECTIONS) return;
  Cpr p;
  SetTag(p.tag, "CPR");
  CopyUserName(p.userName, index);
  CopyText(p.oldName, oldName ? oldName : "", sizeof p.oldName);
  CopyConnectionName(p.newName, index);
  memcpy(p.plate, GameConnections[index].plate, sizeof p.plate);
  p.playerId = (uint8_t)playerId;
  SendReliableRecord(p);
}

void InSimSendClear() {
  if (InSimCarInfoOn()) SendTinyReliable("CLR");
}
