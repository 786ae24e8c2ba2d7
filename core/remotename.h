// Names that come from other players (skins, helmets, downloads, replays)
// and become part of file names.
#pragma once

// 1 when the name may be used in a path: not empty, and no path separator,
// "..", ':' or control character.
int IsSafeRemoteName(const char* name);
