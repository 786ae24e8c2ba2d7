// The status files through which outside programs follow a running host or
// guest: host<port>.txt on a host, guest.txt on a guest, in the working
// folder, each line a key, "=" and a value.
#pragma once

// Writes the host file on a host (also outside multiplayer, where it says
// "status=offline"), the guest file otherwise. Nothing while a multiplayer
// replay plays or when the file cannot be written. The host file carries the
// game password: it is readable by its owner only.
void WriteHostStatusFile();
// Deletes the host file (host) or guest.txt (guest); nothing while a
// multiplayer replay plays.
void DeleteHostStatusFile();
