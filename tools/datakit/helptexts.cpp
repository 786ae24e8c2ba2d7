// The English help file, data\language\help.txt: one section per key, each
// starting with a backslash and its key, read by the help pages.
#include <cstdio>
#include <string>

#include "tools/datakit/datakit.h"

namespace {

struct HelpSection {
  const char* key;
  const char* text;
};

const HelpSection HelpSections[] = {
    {"about_k2",
     "ZVR is a driving simulator built around its physics: every car is\n"
     "stepped a hundred times a second, with engine, drivetrain, suspension\n"
     "and tyres that warm up and wear as you drive.\n"
     "\n"
     "Drive alone, against computer drivers, or with other people over a\n"
     "network. Tune your car in the garage and keep your setups.\n"},
    {"first_tips",
     "A few tips before your first drive:\n"
     "\n"
     "- Choose your controls first: mouse and keyboard, or a wheel.\n"
     "- Brake in a straight line before a corner, then turn in gently.\n"
     "- Cold tyres grip less. Give them a lap to warm up.\n"
     "- Press T to type a message, or / to type a command.\n"
     "- The function keys send your quick messages.\n"},
    {"use_master",
     "With the master server on, your host is listed for other players,\n"
     "who can find it in the list of hosts and join it.\n"
     "\n"
     "Choose no to keep the host private: players then join it by typing\n"
     "its address. Hidden lists the host only for those who know its name.\n"},
    {"con_wind",
     "The connection could not be made. Check that the host is running,\n"
     "that its address and port are right, and that no firewall blocks\n"
     "the port on either side.\n"},
    {"meet_room",
     "The meeting room lists the hosts that are open now. Choose one to\n"
     "see its track and players, then join it. Refresh the list to see\n"
     "hosts that started since you came in.\n"},
};

}  // namespace

int WriteHelpTexts(const std::string& path, std::string* error) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return 0;
  }
  for (const HelpSection& s : HelpSections) fprintf(f, "\\%s\r\n%s", s.key, s.text);
  if (fclose(f) != 0) {
    *error = "cannot write " + path;
    return 0;
  }
  return 1;
}
