/*
 * Writes the state of the multiplayer session as key=value lines into a small text file for
 * outside programs, and deletes it again. A host uses a file named after its game port, anyone
 * else uses guest.txt. The text is built whole in memory through AddLine and then handed over in
 * one atomic write. Nothing is written or deleted while a multiplayer replay plays.
 */
#include "net/statusfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "platform/files.h"
#include "state/gamestate.h"
#include "state/racesettings.h"

namespace {

const char GUEST_FILE[] = "guest.txt";

// "host<port>.txt" of the "Game Port " setting; false when the setting is
// not 1 to 5 digits, so that it can never make another file name.
bool HostFileName(char* out, size_t size) {
  size_t n = strlen(Config.gamePort);
  if (n < 1 || n > 5) return false;
  for (size_t i = 0; i < n; ++i)
    if (!isdigit((unsigned char)Config.gamePort[i])) return false;
  // Five digits at most give 13 characters and the ending zero, which fits the 16 bytes the
  // callers pass.
  snprintf(out, size, "host%s.txt", Config.gamePort);
  return true;
}

// A value never breaks its line: names that come from other players could
// otherwise add lines of their own for the outside programs to believe.
void AddLine(std::string* out, const char* key, const char* value) {
  *out += key;
  *out += '=';
  for (const char* p = value; *p; ++p) *out += (*p == '\r' || *p == '\n') ? ' ' : *p;
  *out += '\n';
}

void AddLine(std::string* out, const char* key, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  AddLine(out, key, text);
}

const char* StatusWord() { return GameState == GAME_RACING ? "ingame" : "online"; }

}  // namespace

void WriteHostStatusFile() {
  if (MultiplayerReplayPlaying) return;
  std::string out = "zvr=0.5P5\n";
  if (!MultiplayerHostFlag) {
    AddLine(&out, "status", StatusWord());
    AddLine(&out, "joined", JoinedHostName);
    SysWriteFileAtomic(GUEST_FILE, out.data(), out.size());
    return;
  }
  char name[16];
  // Without a usable port there is no file name, so a host writes nothing at all.
  if (!HostFileName(name, sizeof name)) return;
  if (!MultiplayerActive) {
    AddLine(&out, "status", "offline");
  } else {
    static const char* const masterWords[3] = {"no", "yes", "hidden"};
    AddLine(&out, "status", StatusWord());
    // One is taken off here and from the maximum below, since the host's own connection is no
    // guest.
    AddLine(&out, "guests", ConnectionCount - 1);
    AddLine(&out, "maxguests", Config.maxConns - 1);
    AddLine(&out, "host", Config.gameName);
    AddLine(&out, "pass", Config.gamePass);
    // A setting outside 0 to 2 is reported as 1, "yes", which also keeps the index inside
    // masterWords.
    int master = Config.connToMaster >= 0 && Config.connToMaster <= 2 ? Config.connToMaster : 1;
    AddLine(&out, "usemaster", masterWords[master]);
    char code[16];
    TrackConfigCode(code);
    AddLine(&out, "trackcfg", code);
    char cars[19];
    // The lowest bit comes first: rules of 5 give "101" followed by fifteen zeros.
    for (int i = 0; i < 18; ++i) cars[i] = (Config.mpRules >> i) & 1 ? '1' : '0';
    cars[18] = 0;
    AddLine(&out, "cars", cars);
    AddLine(&out, "qual", RaceQualifyMinutes);
    // RaceLaps holds both kinds of race length: up to 190 it is reported as laps, above that as
    // hours.
    if (RaceLaps <= 190) AddLine(&out, "laps", SettingsLapCount());
    else AddLine(&out, "hours", SettingsHourCount());
    for (int i = 0; i < ConnectionCount; ++i) AddLine(&out, "conn", ConnectionName(i));
  }
  // The text holds the game password, so the file is made readable and writable by its owner only.
  SysWriteFileAtomic(name, out.data(), out.size(), 0600);
}

// The name is worked out again from the current settings, so the host flag and game port must
// still be those the file was written with.
void DeleteHostStatusFile() {
  if (MultiplayerReplayPlaying) return;
  if (!MultiplayerHostFlag) {
    SysDeleteFile(GUEST_FILE);
    return;
  }
  char name[16];
  if (HostFileName(name, sizeof name)) SysDeleteFile(name);
}
