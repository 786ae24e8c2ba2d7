#include "state/gamehooks.h"

// Each hook starts at the single-player answer of a simulation with no game
// above it.
namespace {

}  // namespace

// The cars.

// The world.
