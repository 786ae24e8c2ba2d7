// What the simulation tells the game: a car crossed a line, a car wants a
// packet sent, a telemetry frame, a sound. The simulation calls these
// pointers; the game points them at its own functions at start-up
// (InstallGameHooks in race/gamehooks.h). Until then each does what a
// simulation without a game needs: nothing, or the single-player answer.
#pragma once

// The cars (vehicle/).

// The world (world/).
