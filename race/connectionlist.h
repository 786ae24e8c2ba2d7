// The connections list: a column of Buttons at the right of the race view,
// one row for each connection of the multiplayer game, with the message,
// admin, take-over and setup actions.
#pragma once

struct Page;

enum ConnectionListLevels {
  CONNECTION_LIST_VIEW = 0,          // names only, nothing clickable
  CONNECTION_LIST_INTERACTIVE = 1,
  CONNECTION_LIST_NO_OPTIONS = 2,    // interactive, the host's "options" greyed
};

// Adds the list's Buttons for this frame, owned by the page; the setup and
// take-over columns show when asked for.
void AddConnectionList(Page* owner, int level, int setupColumn, int takeOverColumn);
