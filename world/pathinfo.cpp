// The track path info file data\knw\<code>.trs: the cross-section offsets
// and rubber of the path-info path's nodes, kept per track, configuration
// and direction.
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/texts.h"
#include "platform/files.h"
#include "world/world.h"

namespace {

constexpr char PATH_INFO_MAGIC[] = "QZTRST";
constexpr int PATH_INFO_VERSION = 246;

}  // namespace

void TrackPathInfoName(char* out, int size) {
  // The configuration code: the track's first two letters upper-cased ('X'
  // for a missing one), the configuration and "R" when reversed.
  World* world = CurrentWorld;
  char code[16] = "XX0";
  if (world) {
    char first = world->shortName[0] ? (char)toupper((unsigned char)world->shortName[0]) : 'X';
    char second = world->shortName[0] && world->shortName[1] ? (char)toupper((unsigned char)world->shortName[1]) : 'X';
    snprintf(code, sizeof code, "%c%c%d%s", first, second, world->config, world->reversed ? "R" : "");
  }
  snprintf(out, (size_t)size, "data\\knw\\%s.trs", code);
}

void World::LoadTrackPathInfo() {
  if (config < 1 || config > configCount) return;
  TrackPath* path = PathInfoPath();
  if (!path) return;
  char name[64];
  TrackPathInfoName(name, sizeof name);
  DataFile file;
  int headerByte = 0, version = 0;
  // A missing file (or one of another kind or a later version) changes nothing.
  if (!file.Open(nullptr, name, PATH_INFO_MAGIC, &headerByte, &version, PATH_INFO_VERSION)) return;
  int32_t count = file.ReadInt();
  if (!file.overran && count == path->nodeCount) {
    // Read whole first: a file cut short leaves the nodes as they were.
    float* values = new float[(size_t)count * 6 + 1];
    bool finite = true;
    for (int64_t i = 0; i < (int64_t)count * 6; ++i) {
      values[i] = file.ReadFloat();
      finite = finite && std::isfinite(values[i]);
    }
    // A file cut short, or one whose values are no numbers, leaves the
    // nodes as they were, and says it is damaged.
    if (file.overran || !finite) AddMessageText(Texts[TX_3A_CORRUPTF], name, &ColourPaleRed);
    if (!file.overran && finite) {
      for (int i = 0; i < count; ++i)
        for (int j = 0; j < 3; ++j) {
          path->nodes[i].crossSection[j].offset = values[i * 6 + j * 2];
          path->nodes[i].crossSection[j].rubber = values[i * 6 + j * 2 + 1];
        }
    }
    delete[] values;
    file.Close();
    return;
  }
  AddMessage("Path info changed", &ColourLightGrey);
  file.Close();
  for (int i = 0; i < path->nodeCount; ++i)
    for (int j = 0; j < 3; ++j) {
      path->nodes[i].crossSection[j].offset = (float)(j - 1);
      path->nodes[i].crossSection[j].rubber = 0.0f;
    }
}

void World::SaveTrackPathInfo() {
  if (config < 1 || config > configCount) return;
  TrackPath* path = PathInfoPath();
  if (!path) return;
  char name[64], temporary[80];
  TrackPathInfoName(name, sizeof name);
  snprintf(temporary, sizeof temporary, "%s.tmp~", name);
  // Written beside the old file and put in its place only when complete.
  DataFile file;
  int ok = file.Create(nullptr, temporary, PATH_INFO_MAGIC, 0, PATH_INFO_VERSION);
  if (ok) {
    file.WriteInt(path->nodeCount);
    for (int i = 0; i < path->nodeCount; ++i)
      for (const CrossSectionPoint& c : path->nodes[i].crossSection) {
        file.WriteFloat(c.offset);
        file.WriteFloat(c.rubber);
      }
    ok = file.Close() && SysReplaceFile(temporary, name);
    if (!ok) SysDeleteFile(temporary);
  }
  if (!ok) AddErrorMessage(name);
}

TrackPath* World::PathInfoPath() {
  if (config < 1 || config > configCount || !configs) return nullptr;
  TrackPath* path = &configs[config - 1].path;
  int wanted = PATH_CLOSED | PATH_TIMING;
  return path->nodeCount > 0 && (path->flags & wanted) == wanted ? path : nullptr;
}
