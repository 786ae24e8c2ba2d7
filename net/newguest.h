// A guest joining a running session: the new connection and its start info.
#pragma once

// Drops the guest being admitted (host).
void KillJoiner();
