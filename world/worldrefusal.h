// What follows a refused track load (set by the race settings' owner).
#pragma once

// Called by DropRefusedWorld after the refused world is gone: it may bring
// back the track that was loaded before.
extern void (*AfterWorldRefused)();
