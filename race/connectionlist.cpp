/*
 * Builds the list's Buttons anew on each call, upwards from a fixed bottom: row height times row
 * count gives the top, and the enabled columns push the left edge outwards. Each row then moves x
 * from cell to cell and hands its connection index to its Buttons as their value. What a cell
 * offers follows the state of the moment: who has a car, who has sent a setup, whether this
 * machine may administrate. A cell with nothing to offer is still drawn grey, which keeps the
 * columns filled.
 */
#include "race/connectionlist.h"

#include <cstdio>

#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "net/connection.h"
#include "net/session.h"
#include "race/connectionactions.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/pages.h"
#include "vehicle/car.h"

namespace {

constexpr float ROW_HEIGHT = 0.05f;
// At 16 rows both rules agree, 16 x 0.05 = 0.8; 20 rows get 0.8 / 20 = 0.04 each.
constexpr int ROWS_AT_FULL_HEIGHT = 16;
constexpr float CROWDED_LIST_HEIGHT = 0.8f;   // the rows of a crowded list share this height
constexpr float HEADER_HEIGHT = 0.05f;
constexpr float LIST_BOTTOM = 0.95f;
constexpr float LIST_RIGHT = 0.95f;
constexpr float NAME_WIDTH = 0.25f;
constexpr float ADMIN_WIDTH = 0.2f;
constexpr float TAKE_OVER_WIDTH = 0.1f;
constexpr float SETUP_WIDTH = 0.1f;
constexpr float CELL = 0.05f;

const char* const TAKE_OVER_TEXT = "T";
const char* const SETUP_TEXT = "S";
const char* const SEND_SETUP_TEXT = "SS";

// The car of a connection's human driver, else of its first driver; null
// when the connection drives no car.
Car* ConnectionCar(int connection) {
  RaceSession* session = CurrentRaceSession;
  if (!session) return nullptr;
  Car* first = nullptr;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    const DriverSlot& slot = session->slots[i];
    // A driver slot without a car does not count, so its connection can be handed one.
    if (slot.info.connectionIndex != connection || !slot.car) continue;
    if (slot.info.kind == PLAYER_LOCAL_HUMAN || slot.info.kind == PLAYER_REMOTE_HUMAN) return slot.car;
    if (!first) first = slot.car;
  }
  return first;
}

void GreyCell(float x1, float y1, float x2, float y2) {
  AddButton(nullptr, x1, y1, x2, y2, 0, "", 0, 0, BT_TEXT, &ColourGrey, nullptr);
}

// The "T" cell: take over a car when this machine has none, hand this
// machine's car to a connection without one; anything else is refused.
void TakeOverCell(Page* owner, int connection, float x, float y, float h) {
  const int own = OwnConnectionIndex;
  Car* ownCar = ConnectionCar(own);
  Car* theirCar = ConnectionCar(connection);
  const uint8_t ownId = GameConnections[own].id;
  // Pale green marks a car that is this machine's own or has this machine's id in either
  // driverChange entry.
  const int shared = theirCar && (connection == own || theirCar->driverChange[0] == ownId ||
                                  theirCar->driverChange[1] == ownId);
  const Colour* colour = shared ? &ColourPaleGreen : &InterfaceColours.TextUnselected;
  // With a car on both sides or on neither the refusal stays. The own row compares one car with
  // itself, so it ends here too.
  ButtonCallback action = DriverChangeRefused;
  if (theirCar && !ownCar) action = TakeOverButton;
  else if (ownCar && !theirCar) action = HandOverButton;
  AddButton(connection == own ? nullptr : owner, x, y, x + TAKE_OVER_WIDTH, y + h, connection, TAKE_OVER_TEXT, 0,
            0, BT_TEXT, colour, action);
}

void SetupCells(Page* owner, int connection, float x, float y, float h) {
  if (connection == OwnConnectionIndex) {
    GreyCell(x, y, x + SETUP_WIDTH, y + h);
    return;
  }
  const Colour* text = &InterfaceColours.TextUnselected;
  // With the flag set the cell splits: the left half sends this machine's setup, the green half
  // saves theirs. A successful save clears the flag and the single cell returns.
  if (GameConnections[connection].setupSent) {
    AddButton(owner, x, y, x + CELL, y + h, connection, SETUP_TEXT, 0, 0, BT_TEXT, text, SendSetupButton);
    AddButton(owner, x + CELL, y, x + SETUP_WIDTH, y + h, connection, SETUP_TEXT, 0, 0, BT_TEXT, &ColourPaleGreen,
              SaveDriverSetupButton);
  } else {
    AddButton(owner, x, y, x + SETUP_WIDTH, y + h, connection, SEND_SETUP_TEXT, 0, 0, BT_TEXT, text,
              SendSetupButton);
  }
}

void AdminCells(Page* owner, int level, int connection, float x, float y, float h) {
  const Colour* text = &InterfaceColours.TextUnselected;
  // Tested before the own row, so that the host gets the options in its own row; other admins see
  // grey here and get no kick or ban for the host.
  if (connection == 0) {
    if (!MultiplayerHostFlag)
      GreyCell(x, y, x + ADMIN_WIDTH, y + h);
    else if (level == CONNECTION_LIST_NO_OPTIONS)
      AddButton(nullptr, x, y, x + ADMIN_WIDTH, y + h, 0, Texts[TX_3A_HOPTIONS], 0, 0, BT_TEXT, &ColourGrey,
                nullptr);
    else
      AddButton(owner, x, y, x + ADMIN_WIDTH, y + h, 0, Texts[TX_3A_HOPTIONS], 0, 0, BT_TEXT, &ColourPaleYellow,
                NamedPageButton("setup.hostpanel"));
  } else if (connection == OwnConnectionIndex) {
    GreyCell(x, y, x + ADMIN_WIDTH, y + h);
  } else {
    const float mid = x + ADMIN_WIDTH / 2.0f;
    AddButton(owner, x, y, mid, y + h, connection, Texts[TX_3A_SMLB_KIK], 0, 0, BT_TEXT, text,
              NamedPageButton("setup.kick"));
    AddButton(owner, mid, y, x + ADMIN_WIDTH, y + h, connection, Texts[TX_3A_SMLB_BAN], 0, 0, BT_TEXT, text,
              NamedPageButton("setup.ban"));
  }
}

}  // namespace

void AddConnectionList(Page* owner, int level, int setupColumn, int takeOverColumn) {
  const int count = ConnectionCount < MAX_CONNECTIONS ? ConnectionCount : MAX_CONNECTIONS;
  if (count <= 0) return;
  const int interactive = level >= CONNECTION_LIST_INTERACTIVE;
  const int replay = MultiplayerReplayPlaying;
  // Bit 0 of ActiveHostFlags gives a machine that is not the host the admin column too.
  const int admin =
      interactive && MultiplayerActive && !replay && (MultiplayerHostFlag || (ActiveHostFlags & 0x1));
  const float h = count > ROWS_AT_FULL_HEIGHT ? CROWDED_LIST_HEIGHT / (float)count : ROW_HEIGHT;
  // 0.7 is the right edge less the name column. Admin and interactive together start at 0.7 - 0.2
  // - 0.05 = 0.45, and 0.45 + 0.25 + 0.2 + 0.05 ends at 0.95 again.
  float left = 0.7f;
  if (admin) left -= ADMIN_WIDTH;
  if (interactive) left -= CELL;
  if (takeOverColumn) left -= 2 * CELL;
  if (setupColumn) left -= CELL;

  // 10 rows start at 0.95 - 0.05 - 0.5 = 0.4; from 16 rows on the top stays at 0.1.
  const float top = LIST_BOTTOM - HEADER_HEIGHT - h * (float)count;
  AddButton(nullptr, left, top, LIST_RIGHT, top + HEADER_HEIGHT, 0, Texts[TX_3A_CONNECTS], 0, 0, BT_TEXT,
            &InterfaceColours.TitleGrey, nullptr);

  const Colour* text = &InterfaceColours.TextUnselected;
  const int userNames = CtrlHeld && ShiftHeld;
  // Static, with one buffer a row, so the pointers given to the Buttons stay valid after the
  // return; 24 characters and the zero.
  static char names[MAX_CONNECTIONS][25];
  for (int i = 0; i < count; ++i) {
    const GameConnection& conn = GameConnections[i];
    const int own = i == OwnConnectionIndex;
    const float y = top + HEADER_HEIGHT + h * (float)i;
    float x = left;
    snprintf(names[i], sizeof names[i], "%.24s", userNames ? conn.userName : conn.name);
    const int messageable = interactive && !replay && !own;
    AddButtonCodepage0(messageable ? owner : nullptr, x, y, x + NAME_WIDTH, y + h, i, names[i], 0, 0, BT_TEXT, text,
                       NamedPageButton("setup.message"));
    x += NAME_WIDTH;
    if (admin) {
      AdminCells(owner, level, i, x, y, h);
      x += ADMIN_WIDTH;
    }
    if (takeOverColumn) {
      TakeOverCell(owner, i, x, y, h);
      x += TAKE_OVER_WIDTH;
    }
    if (setupColumn) {
      SetupCells(owner, i, x, y, h);
      x += SETUP_WIDTH;
    }
    // Asks for no live game, so a driver can be picked in a replay too.
    if (interactive)
      AddButton(owner, x, y, x + CELL, y + h, i, conn.controlTag ? conn.controlTag : "", 0, 0, BT_TEXT, text,
                ViewDriverButton);
  }
}
