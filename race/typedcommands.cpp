#include "race/typedcommands.h"

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "core/colours.h"
#include "input/keyboardsteering.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/hostcommands.h"
#include "net/hostrequests.h"
#include "net/insim.h"
#include "net/outsim.h"
#include "net/packetbundle.h"
#include "net/raceactions.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "race/ainames.h"
#include "state/gamestate.h"
#include "race/mpreplay.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "race/spr.h"
#include "ui/pages.h"
#include "ui/popups.h"
#include "race/gamehooks.h"

namespace {

// Known messages of the refusals.
constexpr int KNOWN_NEEDS_PARAMETER = 36;
constexpr int KNOWN_NOT_ENOUGH_PARAMETERS = 38;
constexpr int KNOWN_UNKNOWN_CAR = 40;
constexpr int KNOWN_INVALID_PARAMETER = 44;
constexpr int KNOWN_COULD_NOT_LOAD = 49;
constexpr int KNOWN_COULD_NOT_SAVE = 50;

// Setup and colour names are kept in 16 bytes; player names in 24.
constexpr size_t FILE_NAME_LIMIT = 16;
constexpr size_t PLAYER_NAME_LIMIT = 24;
// InSim's "MSO" packet: the tag and 128 text bytes.
constexpr int INSIM_MSO_BYTES = 132;

// The session's local slot at this index makes the setup screen rebuild its
// preview car (it is past every slot).
constexpr int PREVIEW_REBUILD_SLOT = MAX_DRIVER_SLOTS;

// The command's word and parameter (null when the command has none).
struct Command {
  char word[16];
  const char* parameter;
};

void Refuse(const char* text) { AddMessage(text, &ColourPaleRed, -1); }
void RefuseKnown(int number) { Refuse(KnownMessageText(number)); }

bool LocalDriverInRace() {
  RaceSession* session = CurrentRaceSession;
  return session && session->FirstLocalHumanSlot();
}

bool LiveMultiplayer() { return MultiplayerActive && !MultiplayerReplayPlaying; }

// Refuses a command that is no work for a dedicated host.
bool RefusedOnDedicatedHost() {
  if (RunMode == RUN_NORMAL) return false;
  Refuse(Texts[TX_3G_COMNODED]);
  return true;
}

// The parameter, or 36 shown and null.
const char* NeededParameter(const Command& c) {
  if (!c.parameter) RefuseKnown(KNOWN_NEEDS_PARAMETER);
  return c.parameter;
}

// A parameter that becomes part of a path: lines reach this from InSim and
// the master server too, so a name that could leave its folder is refused.
const char* NeededFileName(const Command& c) {
  const char* name = NeededParameter(c);
  if (name && !IsSafeRemoteName(name)) {
    RefuseKnown(KNOWN_INVALID_PARAMETER);
    return nullptr;
  }
  return name;
}

void Copy(char* destination, size_t size, const char* text) { snprintf(destination, size, "%s", text); }

void RebuildSetupPreview() {
  if (AskPage("setup.active") && CurrentRaceSession) CurrentRaceSession->localSlot = PREVIEW_REBUILD_SLOT;
}

// ---- Chat.

// A single-player replay shows a message record's text from its byte 16, so
// a packet's text is written in pieces of up to 47 characters, every piece
// after the first as a continuation (0, then its text).
void RecordChatText(const char* text) {
  const bool continuation = !text[0];
  const char* rest = continuation ? text + 1 : text;
  size_t left = strnlen(rest, CHAT_TEXT_BYTES - 1);
  bool first = !continuation;
  do {
    char record[CHAT_TEXT_BYTES] = {};
    char* out = record + SPR_MESSAGE_TEXT_AT;
    if (!first) *out++ = 0;
    const size_t room = (size_t)(record + CHAT_TEXT_BYTES - 1 - out);
    const size_t n = left < room ? left : room;
    memcpy(out, rest, n);
    rest += n;
    left -= n;
    SprWriteMessage(record);
    first = false;
  } while (left > 0);
}

void SendChatPacket(const uint8_t* packet) {
  if (LiveMultiplayer()) {
    for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
      if (c == OwnConnectionIndex || GameConnections[c].leaving) continue;
      SendToConnectionIndex(c, packet, CHAT_PACKET_BYTES);
    }
  }
  if (MprRecording) MprQueueReceived(packet, CHAT_PACKET_BYTES, OwnConnectionIndex);
  if (SpReplayRecording) RecordChatText((const char*)packet + 4);
  AddMessage((const char*)packet + 4, &ColourGreen, OwnConnectionIndex);
}

// A line of 64 characters or more goes as its first 63 and a continuation.
void SendChat(const char* line) {
  MessageFilter = 0;
  const size_t length = strlen(line);
  uint8_t packet[CHAT_PACKET_BYTES] = {1, 0, 0, 0};
  char* text = (char*)packet + 4;
  if (length < CHAT_TEXT_BYTES) {
    memcpy(text, line, length);
    SendChatPacket(packet);
    return;
  }
  memcpy(text, line, CHAT_TEXT_BYTES - 1);
  SendChatPacket(packet);
  memset(text, 0, CHAT_TEXT_BYTES);
  const size_t rest = length - (CHAT_TEXT_BYTES - 1);
  memcpy(text + 1, line + CHAT_TEXT_BYTES - 1, rest < CHAT_TEXT_BYTES - 2 ? rest : CHAT_TEXT_BYTES - 2);
  SendChatPacket(packet);
}

// ---- The commands.

// "Control Type " 0 with "Steer KB " set steers by the keyboard settings.
bool KeyboardSteering() { return Config.controlType == 0 && Config.steerKb; }

// A float with its range; text that is no number at all takes the low end.
void SteeringValue(const Command& c, float* value, float low, float high, const char* format) {
  if (c.parameter) {
    float v = strtof(c.parameter, nullptr);
    if (std::isnan(v)) v = low;
    *value = v < low ? low : v > high ? high : v;
  }
  AddMessageFloat(format, *value, &ColourLightGrey);
}

void SpeedReduce(const Command& c) {
  SteeringValue(c, KeyboardSteering() ? &Config.speedSteerReductionKb : &Config.speedSteerReductionWm, 0.0f, 1.0f,
                "speedreduce=%.2f");
}

void ReduceHalf(const Command& c) {
  SteeringValue(c, KeyboardSteering() ? &Config.halfReduceSpeedKb : &Config.halfReduceSpeedWm, 10.0f, 200.0f,
                "reducehalf=%.2f");
}

void LoadKb(const Command& c) {
  const char* name = NeededFileName(c);
  if (name && !LoadKeyboardSteering(name)) RefuseKnown(KNOWN_COULD_NOT_LOAD);
}

void SaveKb(const Command& c) {
  const char* name = NeededFileName(c);
  if (name && !SaveKeyboardSteering(name)) RefuseKnown(KNOWN_COULD_NOT_SAVE);
}

void CarCommand(const Command& c) {
  if (LocalDriverInRace()) return Refuse(Texts[TX_3G_DRV_ALRD]);
  const char* code = NeededParameter(c);
  if (!code) return;
  const int car = FindCarByCode(code);
  if (car < 0 || car >= AvailableCarCount) return RefuseKnown(KNOWN_UNKNOWN_CAR);
  if (strcmp(SelectedCar, CarNames[car]) == 0) return;
  Copy(SelectedCar, sizeof SelectedCar, CarNames[car]);
  Config.setupIndex = 0;
  Config.setupName[0] = 0;
  Config.coloursIndex = 0;
  Config.coloursName[0] = 0;
  RebuildSetupPreview();
}

// The name of a setup or colour file of the selected car, when it exists;
// else the refusal is shown and null returned.
const char* PersonalFileName(const Command& c, const char* extension, const char* missing) {
  if (LocalDriverInRace()) {
    Refuse(Texts[TX_3G_DRV_ALRD]);
    return nullptr;
  }
  const char* name = NeededFileName(c);
  if (!name) return nullptr;
  if (strlen(name) >= FILE_NAME_LIMIT) {
    Refuse(Texts[TX_3A_NAMELONG]);
    return nullptr;
  }
  char path[96];
  snprintf(path, sizeof path, "data\\settings\\%s_%s.%s", SelectedCar, name, extension);
  if (!FileExists(path)) {
    Refuse(missing);
    return nullptr;
  }
  return name;
}

void SetupCommand(const Command& c) {
  const char* name = PersonalFileName(c, "set", Texts[TX_3G_SETUP_NF]);
  if (!name) return;
  Config.setupIndex = -1;
  Copy(Config.setupName, sizeof Config.setupName, name);
  RebuildSetupPreview();
}

void ColourCommand(const Command& c) {
  const char* name = PersonalFileName(c, "col", Texts[TX_3G_COLOURNF]);
  if (!name) return;
  if (AskPage("garage.colours", 0, name)) return;
  Config.coloursIndex = -1;
  Copy(Config.coloursName, sizeof Config.coloursName, name);
  if (CarColourChoice* choice = SelectedCarColourRecord()) {
    choice->colourIndex = -1;
    Copy(choice->colourSetName, sizeof choice->colourSetName, name);
  }
  RebuildSetupPreview();
}

void PlayerCommand(const Command& c) {
  const char* name = NeededFileName(c);
  if (!name) return;
  char path[96];
  snprintf(path, sizeof path, "data\\misc\\%s.ply", name);
  if (strlen(name) >= PLAYER_NAME_LIMIT || !FileExists(path)) return Refuse(Texts[TX_3A_PLYNOTFD]);
  PlayerInfo old;
  old.MakeLocal();
  SavePlayerFile();
  memset(LocalPlayer.name, 0, sizeof LocalPlayer.name);
  memcpy(LocalPlayer.name, name, strlen(name));
  LoadPlayerFile();
  ApplyPlayerChange(nullptr, old);
}

void JoinCommand(const Command&) {
  if (RefusedOnDedicatedHost()) return;
  if (LocalDriverInRace()) return Refuse(Texts[TX_3G_DRV_ALRD]);
  if (AskPage("setup.active"))
    AskPage("setup.join");
  else
    JoinRace();
}

void SpectateCommand(const Command&) {
  if (RefusedOnDedicatedHost()) return;
  if (!LocalDriverInRace()) return Refuse(Texts[TX_3G_DRV_NOIN]);
  if (AskPage("setup.active"))
    AskPage("setup.spectate");
  else
    Spectate();
}

void LeaveCommand(const Command&) {
  if (RefusedOnDedicatedHost()) return;
  if (!(MultiplayerActive && IsMultiplayerGuest())) return Refuse(Texts[TX_3G_COMGUEST]);
  LeaveRace();
}

void InSimCommand(const Command& c) {
  const char* text = NeededParameter(c);
  if (!text) return;
  const long port = strtol(text, nullptr, 10);
  if (port >= 1 && port <= 65535) {
    snprintf(InSimPort, sizeof InSimPort, "%ld", port);
    InSimEnabled = 1;
    InSim::Initialise();
  } else {
    InSimEnabled = 0;
    InSimShutdown();
  }
  OutSimClose();
  Config.outSimMode = 0;
}

void MsoCommand(const Command& c) {
  const char* text = NeededParameter(c);
  if (!text) return;
  if (InSimLink.state != INSIM_CONNECTED) return Refuse(Texts[TX_3G_INSIMNOP]);
  uint8_t packet[INSIM_MSO_BYTES] = {'M', 'S', 'O', 0};
  strncpy((char*)packet + 4, text, INSIM_MSO_BYTES - 5);
  InSimSend(packet, INSIM_MSO_BYTES);
}

bool RefusedOffEntryScreen() {
  if (AskPage("entry.idle")) return false;
  Refuse(Texts[TX_3G_COMENTRY]);
  return true;
}

void SinglePlayerCommand(const Command&) {
  if (!RefusedOffEntryScreen()) AskPage("entry.singleplayer");
}

// "mp <address> <port>": joins a host of the local network by its address.
void MultiplayerCommand(const Command& c) {
  if (RefusedOffEntryScreen()) return;
  const char* text = NeededParameter(c);
  if (!text) return;
  const size_t addressLength = strcspn(text, " ");
  char address[16] = {};
  if (addressLength < 7 || addressLength > 15) return RefuseKnown(KNOWN_INVALID_PARAMETER);
  memcpy(address, text, addressLength);
  if (!IsPrivateAddress(address)) return RefuseKnown(KNOWN_INVALID_PARAMETER);
  const char* port = text + addressLength;
  while (*port == ' ') ++port;
  const size_t portLength = strcspn(port, " ");
  if (portLength == 0) return RefuseKnown(KNOWN_NOT_ENOUGH_PARAMETERS);
  if (portLength > 5) return RefuseKnown(KNOWN_INVALID_PARAMETER);
  // The host's address goes where the join screen looks for it; "Game IP "
  // and "Game Port " are this machine's own, which its sockets bind.
  Config.windowedLink = 0;
  Config.addressName = 0;
  Copy(Config.serverIp, sizeof Config.serverIp, address);
  memset(Config.serverPort, 0, sizeof Config.serverPort);
  memcpy(Config.serverPort, port, portLength);
  StartAction = START_JOIN;
}

void ReplayCommand(const Command& c, int kind) {
  const char* name = NeededFileName(c);
  if (name && !RefusedOffEntryScreen()) AskPage("entry.replay", kind, name);
}
void SprCommand(const Command& c) { ReplayCommand(c, 0); }
void MprCommand(const Command& c) { ReplayCommand(c, 1); }

// The lobby commands: the setup screen must be active and the machine no
// dedicated host.
bool RefusedOffSetupScreen(bool dedicatedToo) {
  if (!AskPage("setup.active")) {
    Refuse(Texts[TX_3G_COMSETUP]);
    return true;
  }
  return dedicatedToo && RefusedOnDedicatedHost();
}

bool SlotNamed(const char* name) {
  RaceSession* session = CurrentRaceSession;
  if (!session) return false;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (strncasecmp(session->slots[i].info.name, name, sizeof session->slots[i].info.name) == 0) return true;
  return false;
}

void AiCommand(const Command& c) {
  if (RefusedOffSetupScreen(true) || RefuseIfBusy(Texts[TX_3A_ADDAIDRV])) return;
  if (!c.parameter) {
    if (!AskPage("setup.freeainame")) return;
    AskPage("setup.addai", CurrentAiIndex);
    // The driver has no slot until the host's answer comes back, a frame or
    // more later: the next free name is looked for from the entry after
    // this one, so that an add before then does not ask for it again.
    CurrentAiIndex = (CurrentAiIndex + 1) % AI_NAME_COUNT;
    return;
  }
  int found = -1;
  for (int k = 0; k < AI_NAME_COUNT; ++k)
    if (strncasecmp(AiNameTable[k].name, c.parameter, sizeof AiNameTable[k].name) == 0) found = k;
  if (found < 0) return Refuse(Texts[TX_3G_UNKNWNAI]);
  if (SlotNamed(AiNameTable[found].name)) return Refuse(Texts[TX_3G_DRV_ALRD]);
  CurrentAiIndex = found;
  AskPage("setup.addai", found);
}

void SendReady(int ready) {
  if (RefusedOffSetupScreen(true) || RefuseIfBusy(Texts[TX_3A_SETREADY])) return;
  const uint8_t packet[4] = {14, (uint8_t)ready, 0, 0};
  SendGamePacket(packet, 4);
}
void ReadyCommand(const Command&) { SendReady(1); }
void CancelCommand(const Command&) { SendReady(0); }

void ClearCommand(const Command&) {
  if (RefusedOffSetupScreen(false)) return;
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const uint8_t packet[4] = {11, 0, session->slots[i].info.playerId, 0};
    SendGamePacket(packet, 4);
  }
}

// When a row acts on the command.
enum RowKinds {
  ANY,                 // always
  PLAIN_WITH_SESSION,  // without a parameter and with a race session
};

struct Row {
  const char* word;
  int kind;
  void (*run)(const Command&);
};

// In the order they are tried.
const Row Rows[] = {
    {"speedreduce", ANY, SpeedReduce},
    {"reducehalf", ANY, ReduceHalf},
    {"loadkb", ANY, LoadKb},
    {"savekb", ANY, SaveKb},
    {"car", ANY, CarCommand},
    {"setup", ANY, SetupCommand},
    {"colour", ANY, ColourCommand},
    {"player", ANY, PlayerCommand},
    {"join", PLAIN_WITH_SESSION, JoinCommand},
    {"spectate", PLAIN_WITH_SESSION, SpectateCommand},
    {"leave", PLAIN_WITH_SESSION, LeaveCommand},
    {"insim", ANY, InSimCommand},
    {"mso", ANY, MsoCommand},
    {"sp", ANY, SinglePlayerCommand},
    {"mp", ANY, MultiplayerCommand},
    {"spr", ANY, SprCommand},
    {"mpr", ANY, MprCommand},
    {"ai", ANY, AiCommand},
    {"ready", ANY, ReadyCommand},
    {"cancel", ANY, CancelCommand},
    {"clear", ANY, ClearCommand},
};

const Row* MatchingRow(const Command& c) {
  for (const Row& row : Rows) {
    if (strcasecmp(row.word, c.word) != 0) continue;
    if (row.kind == PLAIN_WITH_SESSION && (c.parameter || !CurrentRaceSession)) continue;
    return &row;
  }
  return nullptr;
}

void RunHostCommand(const char* line) {
  switch (ExecuteHostCommand(line, 0)) {
    case HOST_COMMAND_NONE:
      SendChat(line);
      break;
    case HOST_COMMAND_REPLY:
      Refuse(TranslateKnownMessage(HostCommandReply));
      break;
    default:
      break;
  }
}

}  // namespace

void RunTextCommand(Page*, const char* line, int) {
  if (!line || !line[0]) return;
  if (line[0] != '/') return SendChat(line);

  Command c;
  const char* stop = SplitCommandWord(c.word, line);
  c.parameter = (*stop == ' ' || *stop == '=') && stop[1] ? stop + 1 : nullptr;
  // The typed command is kept, unseen, for the up arrow; an emote is shown.
  if (strcasecmp(c.word, "me") != 0) AddMessage(line, &ColourGrey, -2);

  if (const Row* row = MatchingRow(c)) return row->run(c);

  if ((GameState == GAME_RACING || GameState == GAME_REPLAY) && !LiveMultiplayer()) {
    if (strcasecmp(c.word, "end") == 0) return LeaveRaceView();
    return RunHostCommand(line);
  }
  // A guest's command is the host's to interpret.
  if (LiveMultiplayer() && !MultiplayerHostFlag) return SendChat(line);
  RunHostCommand(line);
}


// The message line's entry runs what is typed as a typed line.
void InstallTypedLineHooks() {
  TypedLineRunner = RunTextCommand;
}
