/*
 * Cuts the command line at its slashes and carries out the options from left to right.
 * ParseCommandLine writes straight into Config and RunMode and leaves the outcome in StartAction,
 * with Refuse adding the reason when it stops. Options handled before a refusal keep their effect.
 * LoadConfig resets Config, so it has to run before the parsing.
 */
#include "core/cmdline.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"

int StartAction = START_NONE;
char CommandLineMessage[128];

namespace {

void Refuse(const char* message) {
  StartAction = START_INVALID;
  snprintf(CommandLineMessage, sizeof CommandLineMessage, "%s", message);
}

// Line ends are dropped wherever they stand, blanks just at the two ends, so a name keeps the
// blanks between its words.
std::string Trim(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  size_t start = out.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : out.substr(start);
}

}  // namespace

void ParseCommandLine(const char* commandLine) {
  StartAction = START_NONE;
  CommandLineMessage[0] = 0;
  std::string line = commandLine ? commandLine : "";
  // Text before the first slash is ignored. "/host=Race 1/dedicated=yes" gives "host=Race 1" and
  // "dedicated=yes"; a value therefore cannot contain a slash.
  size_t pos = line.find('/');
  bool first = true;
  while (pos != std::string::npos) {
    size_t next = line.find('/', pos + 1);
    std::string option = line.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    pos = next;
    size_t eq = option.find('=');
    std::string name = Trim(option.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : Trim(option.substr(eq + 1));
    if (name.size() > 95 || value.size() > 95) {
      Refuse("Option is too long");
      return;
    }
    const char* n = name.c_str();
    bool isStart = !strcasecmp(n, "cfg") || !strcasecmp(n, "host") || !strcasecmp(n, "join") || !strcasecmp(n, "kill");
    // insim may open the line too, but it is no start option: StartAction then stays START_NONE,
    // as it does for cfg.
    if (first && !isStart && strcasecmp(n, "insim") != 0) {
      Refuse("First option must be cfg, host, join or kill");
      return;
    }
    if (!first && isStart) {
      Refuse("Only one of cfg, host, join or kill is allowed");
      return;
    }
    first = false;
    if (!strcasecmp(n, "host")) {
      StartAction = START_HOST;
      snprintf(Config.gameName, sizeof Config.gameName, "%s", value.c_str());
      Config.gamePass[0] = 0;
      Config.mpRules = (int)ALL_CARS_MASK;
      RunMode = RUN_NORMAL;
    } else if (!strcasecmp(n, "join")) {
      if (value.size() > 31) {
        Refuse("Host name is too long");
        return;
      }
      StartAction = START_JOIN;
    } else if (!strcasecmp(n, "kill")) {
      // Whatever follows kill is not parsed.
      StartAction = START_KILL;
      return;
    } else if (!strcasecmp(n, "dedicated")) {
      // The index of the word becomes RunMode, so the order of these words matters.
      static const char* words[] = {"no", "yes", "nogfx", "invisible"};
      int mode = -1;
      for (int i = 0; i < 4; ++i)
        if (!strcasecmp(value.c_str(), words[i])) mode = i;
      if (mode < 0) {
        Refuse("Unknown dedicated option");
        return;
      }
      RunMode = mode;
    } else if (!strcasecmp(n, "windowed")) {
      if (!strcasecmp(value.c_str(), "no")) Config.startWindowed = 0;
      else if (!strcasecmp(value.c_str(), "yes")) Config.startWindowed = 1;
      else {
        Refuse("Unknown windowed option");
        return;
      }
    }
    // The other options come with the full parser.
  }
}
