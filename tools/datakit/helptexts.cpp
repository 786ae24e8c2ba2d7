// The English help file, data\language\help.txt: one section per key, each
// starting with a backslash and its key, read by the help pages.
#include <cstdio>
#include <string>

#include "tools/datakit/datakit.h"

namespace {

// One entry of the help file. The key is held without its backslash, which the writer adds; both
// pointers refer to string literals, so nothing has to be freed.
struct HelpSection {
  const char* key;
  const char* text;
};

// Sections reach the file in this order. Each text must end with a newline, because the next
// section's backslash is written directly after it; without one, that key would land at the end of
// a text line. The adjacent literals of a text are joined into one string, so every line needs its
// own \n, and a lone "\n" gives a blank line between paragraphs.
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
     "Internet: the master server lists your host for other players,\n"
     "who can find it in the list of hosts and join it.\n"
     "\n"
     "Hidden: the master server knows the host but does not list it;\n"
     "players join it by typing its name.\n"
     "\n"
     "Local: the master server is not told; players on your network\n"
     "join it by typing its address.\n"},
    {"con_wind",
     "Yes switches a full screen to a window while you connect to a host\n"
     "or start one, so that a firewall question can be answered. The full\n"
     "screen comes back when you return to the multiplayer menu.\n"},
    {"ip_name",
     "Join a host by its address on your local network, or by its name,\n"
     "which the master server looks up for you.\n"},
    {"host_nm",
     "The name of the host to join, exactly as its owner gave it.\n"},
    {"host_ip",
     "The address of the host on your local network, such as 192.168.1.20.\n"
     "Hosts on the internet are joined by name.\n"},
    {"host_port",
     "The port the host listens on. Ask the host's owner when unsure.\n"},
    {"host_pw",
     "The password of a private host. Leave it empty for an open one.\n"},
    {"game_nm",
     "The name your host is listed under. Players joining by name type it.\n"},
    {"game_pw",
     "Players must type this password to join. Leave it empty for a host\n"
     "anyone may join.\n"},
    {"admin_pass",
     "A player who joins with this password may run host commands and\n"
     "cannot be voted out.\n"},
    {"game_ip",
     "The local address your host listens on. Leave it empty to listen on\n"
     "every address of this computer.\n"},
    {"game_port",
     "The port your host listens on for connections and position packets.\n"
     "Players need it to join by address.\n"},
    {"modem_type",
     "How fast your internet connection can send. The estimate below tells\n"
     "whether it can carry the cars of a full host.\n"},
    {"upload_bw",
     "Your connection's upload in kilobits a second, from 16 to 2048.\n"},
    {"max_guests",
     "How many other computers may connect to your host.\n"},
    {"max_cars",
     "The most cars, people and computer drivers together, in a race.\n"},
    {"guest_cars",
     "How many cars each guest computer may put in a race.\n"},
    {"host_cars",
     "How many cars this computer may put in a race.\n"},
    {"max_packs",
     "How many position packets each car sends a second. More is smoother\n"
     "but needs more upload.\n"},
    {"ded_host",
     "A dedicated host draws nothing and drives no car: it only runs the\n"
     "races of its guests.\n"},
    {"master_help",
     "The list of games comes from the master server. Your computer\n"
     "connects to it and to each host it lists, to show their names and\n"
     "how quickly they answer. Choose OK to go on.\n"},
    {"meet_room",
     "The meeting room lists the hosts that are open now. Choose one to\n"
     "see its track and players, then join it. Refresh the list to see\n"
     "hosts that started since you came in.\n"},
};

}  // namespace

// Replaces the file at path with the whole table. Returns 1 on success and 0 on failure; error is
// set only on failure, so it must point to a string but keeps its old content otherwise.
int WriteHelpTexts(const std::string& path, std::string* error) {
  // Binary mode keeps the line ends exactly as given. In text mode on Windows the \r\n after a key
  // would become \r\r\n.
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return 0;
  }
  // The section host_nm, for example, becomes a backslash and host_nm, then \r\n, then its text
  // with plain \n line ends. The text is passed as an argument and not as the format, so a percent
  // sign in it would be written as it stands.
  for (const HelpSection& s : HelpSections) fprintf(f, "\\%s\r\n%s", s.key, s.text);
  // Output is buffered, so a full disk may show only when the rest is flushed here. The stream is
  // gone whatever the result and must not be closed again.
  if (fclose(f) != 0) {
    *error = "cannot write " + path;
    // The file was already emptied or created by fopen, so a partly written one can remain at
    // path.
    return 0;
  }
  return 1;
}
