// Saving a finished recording under a name: the nine characters a file name
// cannot hold (\ / : * ? " < > |) are taken out of the name, and the
// temporary file is renamed to the first of name, name_2, name_3, ... that
// no file holds. A file is never replaced, not even one made between the
// look and the rename.
#pragma once

enum ReplaySaveOutcome {
  REPLAY_SAVED = 0,
  REPLAY_NO_NAME,         // nothing was left of the name
  REPLAY_NAME_TOO_LONG,   // the next free name would not be shorter than nameBytes
  REPLAY_NOT_RENAMED,     // the rename failed: *error holds its errno
};

// A name's file is folder + name + extension ("data\\spr\\", ".spr"). Each
// name tried that fits is written to saved (nameBytes bytes): the name saved
// under once it is done.
ReplaySaveOutcome SaveReplayUnderFreeName(const char* tempPath, const char* folder, const char* extension,
                                          const char* name, char* saved, int nameBytes, int* error);
