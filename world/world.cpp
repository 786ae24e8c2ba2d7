#include "world/world.h"

World* CurrentWorld = nullptr;

// The world's graphics come with the world work; nothing is held yet.
void World::ReleaseMeshes() {}
void World::ReleaseDuplicatorModels() {}
void World::FreeBatches() {}
void World::ReloadTextures() {}
void World::BeginRebuild() {}
