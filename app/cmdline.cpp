/*
 * Turns the command line, or an option file read in its place, into settings, race state and a
 * start action. ParseCommandLine hands the text to a Parser, whose Run cuts it into names and
 * values and passes them to Apply, which checks a value and stores it straight into Config and
 * other globals. A refusal sets StartAction to START_INVALID, leaves its reason in
 * CommandLineMessage and ends the parse, but options applied before it stay applied. The InSim
 * port is held back until the whole text has been accepted.
 */
#include "app/cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/colours.h"
#include "net/insim.h"
#include "net/session.h"
#include "platform/files.h"
#include "core/messages.h"
#include "state/racesettings.h"

char CommandLineMessage[128];

namespace {

const int MAX_FIELD = 96;            // names and values hold at most 95 characters
const int MAX_OPTION_FILE = 2048;    // bytes

// The order must match OptionNames: the index found in that table is used directly as one of these
// values, so a new option goes at the same place in both, before NUM_OPTIONS.
enum Options {
  OPT_CFG, OPT_HOST, OPT_JOIN, OPT_KILL, OPT_USEMASTER, OPT_PASS, OPT_ADMIN, OPT_IP, OPT_PORT,
  OPT_TRACK, OPT_CONFIG, OPT_REVERSED, OPT_WEATHER, OPT_CARS, OPT_MAXGUESTS, OPT_CARSMAX,
  OPT_CARSHOST, OPT_CARSGUEST, OPT_PPS, OPT_QUAL, OPT_LAPS, OPT_WIND, OPT_DEDICATED, OPT_VOTE,
  OPT_SELECT, OPT_MIDRACE, OPT_MUSTPIT, OPT_RSTMIN, OPT_RSTEND, OPT_AUTOKICK, OPT_START,
  OPT_INSIM, OPT_WINDOWED, NUM_OPTIONS
};

const char* const OptionNames[NUM_OPTIONS] = {
    "cfg",    "host",    "join",    "kill",     "usemaster", "pass",      "admin",  "ip",     "port",
    "track",  "config",  "reversed", "weather", "cars",      "maxguests", "carsmax", "carshost",
    "carsguest", "pps",  "qual",    "laps",     "wind",      "dedicated", "vote",   "select", "midrace",
    "mustpit", "rstmin", "rstend",  "autokick", "start",     "insim",     "windowed"};

// In the word tables the position of a word is the number stored for it, so "hidden" gives 2.
// Reordering a table changes the meaning of the setting, and the count passed to WordValue must
// follow its length.
const char* const NoYes[] = {"no", "yes"};
const char* const UseMasterWords[] = {"no", "yes", "hidden"};
// The index is stored in RunMode as it is, so these words must keep the order of the RUN_ values.
const char* const DedicatedWords[] = {"no", "yes", "nogfx", "invisible"};
const char* const AutoKickWords[] = {"no", "yes", "ban", "spectate"};
const char* const StartWords[] = {"fixed", "finish", "reverse", "random"};

bool IsStartOption(int option) {
  return option == OPT_CFG || option == OPT_HOST || option == OPT_JOIN || option == OPT_KILL;
}

// The caller must end the parse after this, because a later host or join option would overwrite
// StartAction and hide the refusal.
void Refuse(const char* message) {
  StartAction = START_INVALID;
  CopyText(CommandLineMessage, message, sizeof CommandLineMessage);
}

// Items count from 0 in the parser and from 1 for the user, so item 0 is shown as parameter 1. The
// format must hold exactly one %d.
void RefuseNumbered(const char* format, int item) {
  StartAction = START_INVALID;
  snprintf(CommandLineMessage, sizeof CommandLineMessage, format, item + 1);
}

// A decimal number as the option texts give it; text that is no number is 0.
long NumberOf(const char* text) {
  // strtol stops at the first character that is no digit, so "12abc" gives 12. A number too large
  // for a long comes back as the largest long, and the clamp brings it to a billion, which the
  // ranges used in Apply still refuse.
  long v = strtol(text, nullptr, 10);
  if (v > 1000000000L) v = 1000000000L;
  if (v < -1000000000L) v = -1000000000L;
  return v;
}

// Reads the value at a word table's index, or refuses with the message.
bool WordValue(const char* value, const char* const* table, int count, const char* message, int* out) {
  int index = FindWordInTable(value, table, count);
  if (index < 0) {
    Refuse(message);
    return false;
  }
  *out = index;
  return true;
}

// Both bounds are included. Text without a number counts as 0, so it passes where low is 0 and is
// refused where low is 1 or more.
bool NumberValue(const char* value, long low, long high, const char* message, long* out) {
  long v = NumberOf(value);
  if (v < low || v > high) {
    Refuse(message);
    return false;
  }
  *out = v;
  return true;
}

// maxLength is what the user may enter, size the room in the field with its null. A text that is
// too long is refused, not cut, and the field keeps its old content.
bool TextValue(const char* value, int maxLength, const char* message, char* field, int size) {
  if ((int)strlen(value) > maxLength) {
    Refuse(message);
    return false;
  }
  CopyText(field, value, size);
  return true;
}

// bit is a mask such as 0x20, not a bit number; the other flags in mpFlags are kept.
void SetFlag(int bit, int on) {
  if (on) Config.mpFlags |= bit;
  else Config.mpFlags &= ~bit;
}

// The parse of one command line with its option files.
class Parser {
 public:
  void Run(const char* commandLine);

 private:
  // Both helpers return false only after Refuse has been called, which tells Run to stop at once.
  bool ReadOptionFile(const char* name);
  bool Apply(int option, const char* value);

  std::string text_;        // the text being read: the command line or an option file
  // At the top of Run's loop this stands on the "/" that opens the next option.
  size_t pos_ = 0;
  bool startSeen_ = false;
  // 0 means that Run does not start InSim. The value outlasts a change to an option file, so a
  // port given before it still counts.
  long insimPort_ = 0;
  std::vector<std::filesystem::path> openedFiles_;   // option files of this parse
};

void Parser::Run(const char* commandLine) {
  text_ = commandLine;
  if (text_.empty()) return;
  if (text_[0] != '/') {
    Refuse("Invalid command line");
    return;
  }
  // item is not reset when an option file replaces the text: if cfg was the first option, the
  // file's first option is item 1 and is reported as parameter 2.
  for (int item = 0; pos_ < text_.size(); ++item) {
    // The option's name, after its "/".
    ++pos_;
    std::string name;
    while (pos_ < text_.size() && text_[pos_] != '=' && text_[pos_] != '/' && (int)name.size() < MAX_FIELD) {
      name += text_[pos_++];
    }
    // A text that ends inside a name is refused, even for kill, which uses no value and is
    // therefore written "/kill=" at the end of a line. The loop above stops at 96 characters, one
    // more than a name may have.
    if (pos_ >= text_.size() || (int)name.size() >= MAX_FIELD) {
      CommandLineError(item);
      return;
    }
    // When the name ended at "/" instead, the value below is empty, which only pass and admin
    // accept.
    if (text_[pos_] == '=') ++pos_;
    int option = FindWordInTable(name.c_str(), OptionNames, NUM_OPTIONS);
    if (option < 0) {
      CommandLineError(item);
      return;
    }

    // insim can stand in for a start option, so information options may follow it. It also takes
    // that place: "/host=x /insim=5000" is accepted, but with insim first the host option is one
    // start parameter too many.
    if (option == OPT_INSIM) {
      startSeen_ = true;
    } else if (IsStartOption(option)) {
      if (startSeen_) {
        Refuse("Too many start parameters");
        return;
      }
      startSeen_ = true;
    } else if (!startSeen_) {
      // The order also matters for the values: host clears gamePass and sets mpRules to all cars,
      // and pass and admin choose their field by StartAction, so they must come after the start
      // option.
      Refuse("Info parameter before start parameter");
      return;
    }
    // kill ends the parse here: what follows it is not read and InSim is not started.
    if (option == OPT_KILL) {
      StartAction = START_KILL;
      return;
    }

    // The value runs to the next "/"; line ends in it are dropped and
    // trailing blanks removed.
    std::string value;
    // length goes on counting after value has stopped growing at 95 characters, so a long value is
    // refused instead of cut. Trailing blanks count too, as they are removed only afterwards.
    int length = 0;
    while (pos_ < text_.size() && text_[pos_] != '/') {
      char c = text_[pos_++];
      if (c == '\r' || c == '\n') continue;
      if (++length < MAX_FIELD) value += c;
    }
    if (length >= MAX_FIELD) {
      RefuseNumbered("Parameter %d is too long", item);
      return;
    }
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value.empty() && option != OPT_PASS && option != OPT_ADMIN) {
      RefuseNumbered("Parameter %d contains no info", item);
      return;
    }
    // Two slashes in a row start a comment to the end of the line; what
    // follows it up to the next "/" is passed over too.
    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      // pos_ stood on the first slash of the pair. Slashes within the comment's own line are
      // skipped as well, so on a command line without line ends a comment swallows all the rest.
      pos_ += 2;
      while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
      while (pos_ < text_.size() && text_[pos_] != '/') ++pos_;
    }

    if (option == OPT_CFG) {
      if (!ReadOptionFile(value.c_str())) return;
      // Parsing goes on in the file's text; it needs its own start option.
      startSeen_ = false;
      continue;
    }
    if (!Apply(option, value.c_str())) return;
  }

  // A refused line has returned before this point, so it never starts InSim.
  if (insimPort_ != 0) {
    snprintf(InSimPort, sizeof InSimPort, "%ld", insimPort_);
    InSimEnabled = 1;
    InSim::Initialise();
  }
}

bool Parser::ReadOptionFile(const char* name) {
  // With names of at most 31 characters the longest message takes 27 + 31 characters and a null,
  // 59 bytes, and fits its buffer.
  if (strlen(name) > 31) {
    Refuse("Config name is too long");
    return false;
  }
  char message[96];
  FILE* f = SysOpenFile(name, "rb");
  if (!f) {
    snprintf(message, sizeof message, "Config file not found : %s", name);
    Refuse(message);
    return false;
  }
  // A file that names itself, directly or through others, would be read
  // for ever.
  std::filesystem::path path = SysResolvePath(name);
  for (const std::filesystem::path& opened : openedFiles_) {
    std::error_code ec;
    // This compares the files themselves, so another spelling of the path or a link is caught too.
    // With the error code it does not throw, and a comparison that fails counts as different.
    if (std::filesystem::equivalent(opened, path, ec)) {
      fclose(f);
      snprintf(message, sizeof message, "Config file names itself : %s", name);
      Refuse(message);
      return false;
    }
  }
  openedFiles_.push_back(path);
  std::string text;
  char buffer[512];
  size_t got;
  // Reading stops soon after the limit, so a huge file is not loaded whole. A file of 2048 bytes
  // is accepted; a longer one leaves at most 2560 bytes in text and is refused below.
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= (size_t)MAX_OPTION_FILE)
    text.append(buffer, got);
  fclose(f);
  if (text.empty()) {
    Refuse("Config file is empty");
    return false;
  }
  if (text.size() > (size_t)MAX_OPTION_FILE) {
    Refuse("Config file is too long");
    return false;
  }
  if (text[0] != '/') {
    Refuse("Config file is not valid");
    return false;
  }
  // The rest of the command line is not read.
  text_ = text;
  pos_ = 0;
  return true;
}

// Stores one checked value. On false, nothing has been stored for this option.
bool Parser::Apply(int option, const char* value) {
  int word;
  long n;
  switch (option) {
    case OPT_HOST:
      StartAction = START_HOST;
      if (strlen(value) > 31) AddMessage("Host name truncated to 31 characters", &ColourPaleRed, -1);
      CopyText(Config.gameName, value, sizeof Config.gameName);
      // Hosting starts from no password, all cars and a normal run, whatever was set before; pass,
      // cars and dedicated can then change these.
      Config.gamePass[0] = 0;
      Config.mpRules = (int)ALL_CARS_MASK;
      RunMode = RUN_NORMAL;
      return true;
    case OPT_JOIN:
      if (!TextValue(value, 31, "Host name is too long", Config.serverName, sizeof Config.serverName)) return false;
      StartAction = START_JOIN;
      Config.serverPass[0] = 0;
      Config.addressName = 1;
      return true;
    case OPT_USEMASTER:
      if (!WordValue(value, UseMasterWords, 3, "Unknown usemaster option", &word)) return false;
      Config.connToMaster = word;
      return true;
    case OPT_PASS:
      // A joining player has the one field serverPass, so pass and admin both fill it and the
      // later one wins. A host keeps them apart in gamePass and gameAdmin.
      if (StartAction == START_JOIN) return TextValue(value, 15, "Password is too long", Config.serverPass, 16);
      return TextValue(value, 15, "Password is too long", Config.gamePass, 16);
    case OPT_ADMIN:
      if (StartAction == START_JOIN) return TextValue(value, 15, "Admin password is too long", Config.serverPass, 16);
      return TextValue(value, 15, "Admin password is too long", Config.gameAdmin, 16);
    case OPT_IP:
      return TextValue(value, 15, "IP address is too long", Config.gameIp, sizeof Config.gameIp);
    case OPT_PORT:
      return TextValue(value, 5, "Port is too long", Config.gamePort, sizeof Config.gamePort);
    case OPT_TRACK:
      if (!TextValue(value, 15, "Track name is too long", RaceTrackName, sizeof RaceTrackName)) return false;
      CopyText(Config.mapName, value, sizeof Config.mapName);
      return true;
    case OPT_CONFIG:
      if (!NumberValue(value, 1, 15, "Track config out of bounds", &n)) return false;
      RaceTrackConfig = (int)n;
      return true;
    case OPT_REVERSED:
      if (!WordValue(value, NoYes, 2, "Unknown reversed option", &word)) return false;
      RaceReversed = word;
      return true;
    case OPT_WEATHER:
      if (!NumberValue(value, 1, 15, "Track weather out of bounds", &n)) return false;
      // The option counts from 1 and RaceWeather from 0, so "/weather=1" stores 0.
      RaceWeather = (int)n - 1;
      return true;
    case OPT_CARS: {
      uint32_t mask;
      if (!ParseCarsOption(value, &mask)) {
        Refuse("Invalid cars option");
        return false;
      }
      Config.mpRules = (int)mask;
      HostAllowedCars = mask;
      return true;
    }
    case OPT_MAXGUESTS:
      if (!NumberValue(value, 1, 23, "Max guests out of bounds", &n)) return false;
      // maxConns is one above the guests: 23 guests give 24.
      Config.maxConns = (int)n + 1;
      return true;
    case OPT_CARSMAX:
      if (!NumberValue(value, 1, 20, "Max cars out of bounds", &n)) return false;
      Config.carsInRace = (int)n;
      return true;
    case OPT_CARSHOST:
      if (!NumberValue(value, 0, 3, "Host cars out of bounds", &n)) return false;
      Config.carsPerHost = (int)n;
      return true;
    case OPT_CARSGUEST:
      if (!NumberValue(value, 0, 3, "Guest cars out of bounds", &n)) return false;
      Config.carsPerGuest = (int)n;
      return true;
    case OPT_PPS:
      if (!NumberValue(value, 3, 6, "Packs per sec out of bounds", &n)) return false;
      Config.packsPerSec = (int)n;
      return true;
    case OPT_QUAL:
      if (!NumberValue(value, 0, 60, "Qualifying time out of bounds", &n)) return false;
      RaceQualifyMinutes = (int)n;
      return true;
    case OPT_LAPS:
      if (!NumberValue(value, 0, 1000, "Number of laps out of bounds", &n)) return false;
      // Laps above 100 are stored in steps of ten: 250 becomes 100 + 15 = 115 and 1000 becomes
      // 190. The division rounds down, so 101 to 109 are stored as 100.
      RaceLaps = n <= 100 ? (int)n : (int)(100 + (n - 100) / 10);
      return true;
    case OPT_WIND:
      if (!NumberValue(value, 0, 2, "Wind value out of bounds", &n)) return false;
      RaceWind = (int)n;
      return true;
    case OPT_DEDICATED:
      if (!WordValue(value, DedicatedWords, 4, "Unknown dedicated option", &word)) return false;
      RunMode = word;
      return true;
    case OPT_VOTE:
      if (!WordValue(value, NoYes, 2, "Unknown vote option", &word)) return false;
      SetFlag(0x1, word);
      return true;
    case OPT_SELECT:
      if (!WordValue(value, NoYes, 2, "Unknown select option", &word)) return false;
      SetFlag(0x2, word);
      return true;
    case OPT_MIDRACE:
      if (!WordValue(value, NoYes, 2, "Unknown midrace option", &word)) return false;
      SetFlag(0x20, word);
      return true;
    case OPT_MUSTPIT:
      if (!WordValue(value, NoYes, 2, "Unknown mustpit option", &word)) return false;
      SetFlag(0x40, word);
      return true;
    case OPT_RSTMIN:
      if (!NumberValue(value, 0, 300, "Restart time limit (rstmin) is out of bounds", &n)) return false;
      HostRestartMinimum = (int)n;
      return true;
    case OPT_RSTEND:
      if (!NumberValue(value, 0, 300, "Restart time limit (rstend) is out of bounds", &n)) return false;
      HostRestartEnd = (int)n;
      return true;
    case OPT_AUTOKICK:
      if (!WordValue(value, AutoKickWords, 4, "Unknown autokick option", &word)) return false;
      Config.autoKick = word;
      return true;
    case OPT_START:
      if (!WordValue(value, StartWords, 4, "Unknown start option", &word)) return false;
      Config.raceStart = word;
      return true;
    case OPT_INSIM:
      if (!NumberValue(value, 0, 65535, "InSim port out of bounds", &n)) return false;
      insimPort_ = n;
      return true;
    case OPT_WINDOWED:
      if (!WordValue(value, NoYes, 2, "Unknown windowed option", &word)) return false;
      Config.startWindowed = word;
      return true;
    default:
      // Run deals with cfg and kill itself, so the options it passes on all have a case above.
      return true;
  }
}

}  // namespace

void CommandLineError(int item) { RefuseNumbered("Parameter %d is invalid", item); }

void ParseCommandLine(const char* commandLine) {
  Parser parser;
  // A null pointer is taken as an empty line, since a std::string cannot be assigned from null.
  parser.Run(commandLine ? commandLine : "");
}
