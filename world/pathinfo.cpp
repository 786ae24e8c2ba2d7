// The track path info file data\knw\<code>.trs: the nodes' cross-section
// offsets and rubber. Reading and writing it come with the path-info work;
// until then the nodes keep the offsets and rubber they were read with.
#include "world/world.h"

void World::LoadTrackPathInfo() {}
