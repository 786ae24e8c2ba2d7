// The world loader: opening a track and the state machine that reads the
// world file (and lighting file) in slices of at most 50 ms a call.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/cardconfig.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "graphics/containers.h"
#include "platform/clock.h"
#include "world/attachment.h"
#include "world/duplicator.h"
#include "world/lodmeshobject.h"
#include "world/softbody.h"
#include "world/strip.h"
#include "world/tracklist.h"
#include "world/trackobject.h"
#include "world/world.h"
#include "world/worldfloats.h"

namespace {

// 1 while the slice that began at start may take on another item.
int WithinBudget(uint32_t start) { return SysMilliseconds() - start < LOAD_SLICE_MS; }

// The ranges of the header rows' floats (the objects' own are in
// world/worldfloats.h).
constexpr float MAX_MIP_BIAS = 16.0f;     // texture parameters, in mip levels either way
constexpr float MAX_INTENSITY = 16.0f;    // light scheme intensities: 16 saturates every channel
constexpr float MAX_DENSITY = 100.0f;     // decoration density, a share (1 fills every place)
constexpr float MAX_HEIGHT = 32768.0f;    // metres, as far as a fixed-point position reaches

// 1 when every float of the scheme the program computes with lies in its
// range. The last two (the sky's turn and the fog range) are the scheme's
// own to keep: their users take what they can (LightScheme::SkyTurn and
// LightScheme::FogReach).
int SchemeSound(const LightScheme& s) {
  // Intensities and view range may not be negative, whereas the two angles below may turn either
  // way.
  for (float v : {s.sunIntensity, s.ambientIntensity})
    if (!FloatWithin(v, 0.0f, MAX_INTENSITY)) return 0;
  if (!FloatWithin(s.viewRange, 0.0f, WORLD_MAX_DISTANCE)) return 0;
  return WorldAngle(s.sunHeading) && WorldAngle(s.sunElevation);
}

}  // namespace

namespace {

// Opens the track's world file into the stream (only its header when
// keepOpen); 0 after the message that says why not: a file that is there
// but is not a world file (another magic, shorter than its header) is
// damaged and one of a later version says so, both by its path.
int OpenWorldFile(DataFile* file, const char* trackName, char* path, size_t pathSize, int* version, int keepOpen) {
  // The name must be in the track list before a path is made of it, so an unknown track gets its
  // own message and no file is touched.
  if (FindTrackIndex(trackName, nullptr, nullptr) < 0) {
    AddMessage(Texts[TX_3A_TRCKUNKN], &ColourPaleRed);
    return 0;
  }
  // At most 15 characters of the name are used, so the path is no longer than 9 + 15 + 4 = 28
  // characters.
  snprintf(path, pathSize, "data\\wld\\%.15s.wld", trackName);
  int headerByte = 0;
  if (!file->Open(nullptr, path, "QZWORL", &headerByte, version, WORLD_VERSION, keepOpen)) {
    if (file->failText == TX_3A_FILENOHC) AddMessageText(Texts[TX_3A_CORRUPTF], path, &ColourPaleRed);
    else if (file->failText == TX_3A_LATERVFL) AddMessageText(Texts[TX_3A_LATERVFL], path, &ColourPaleRed);
    else AddMessage(Texts[TX_3A_TRCKNOFN], &ColourPaleRed);
    return 0;
  }
  // Open has already turned down versions above WORLD_VERSION; this is the lower bound. The file
  // is open by now and has to be closed before refusing.
  if (*version < WORLD_FIRST_VERSION) {
    file->Close();
    AddMessage(Texts[TX_3A_TRCKOBSO], &ColourPaleRed);
    return 0;
  }
  return 1;
}

}  // namespace

// The file is opened through a local stream, so a world that is loading keeps its own. A failure
// still puts its message on screen.
int World::TrackFileOpens(const char* trackName) {
  DataFile file;
  char path[64];
  int version = 0;
  if (!OpenWorldFile(&file, trackName, path, sizeof path, &version, 1)) return 0;
  file.Close();
  return 1;
}

// Nothing of the track is read here beyond the file's opening: the arguments are stored as asked,
// and repeated LoadStep calls do the work. ReadConfigurations and ReadLightSchemes bring the
// configuration and the scheme into range once the counts are known.
int World::Open(const char* trackName, const char* shortTrackName, int graphics, int option, int configuration,
                int reverse, int scheme) {
  memset(shortName, 0, sizeof shortName);
  // Two characters are kept; the memset above supplies the terminator.
  strncpy(shortName, shortTrackName ? shortTrackName : "", 2);
  char path[64];
  int version = 0;
  if (!OpenWorldFile(&worldFile, trackName, path, sizeof path, &version, 0)) return 0;
  snprintf(filePath, sizeof filePath, "%s", path);
  fileVersion = version;
  graphicsOption = option;
  // In the other run modes the load ends after state 16, without building textures or batches.
  loadGraphics = RunMode == RUN_NORMAL || RunMode == RUN_HOST_GRAPHICS ? graphics : 0;
  config = configuration;
  lightScheme = scheme;
  // Until ReadConfigurations has run this is only the wish; afterwards it tells how the path
  // really lies.
  reversed = reverse;
  BeginLoad();
  return 1;
}

void World::BeginLoad() {
  // Release forgets the light scheme; the one asked for is kept.
  int scheme = lightScheme;
  Release();
  lightScheme = scheme;
  CurrentWorld = this;
  failed = 0;
  refused = 0;
  SetStatusText(Texts[TX_3A_PRGPATHS]);
  // State 0 is idle, 1 to 16 are the steps of a load, and 17 is a graphics rebuild or preload.
  loaderState = 1;
}

void World::SetStatusText(const char* text) { snprintf(statusText, sizeof statusText, "%s", text ? text : ""); }

void World::Finish() {
  SetStatusText(Texts[TX_3A_FNSHLOAD]);
  loaderState = 0;
}

// ---------------------------------------------------------------------------
// Reading the rows

int World::ReadConfigurations() {
  DataFile* f = &worldFile;
  for (int i = 0; i < 12; ++i) textureParameters[i] = f->ReadFloat();
  // The file holds 12 parameters; the remaining ones repeat the first, so the range check below
  // covers them too.
  for (int i = 12; i < WORLD_TEXTURE_PARAMETERS; ++i) textureParameters[i] = textureParameters[0];
  int count = f->ReadWord();
  int lightFlag = f->ReadWord();
  int sound = 1;
  for (float v : textureParameters) sound = sound && FloatWithin(v, -MAX_MIP_BIAS, MAX_MIP_BIAS);
  // A world without configurations has nothing to select: damaged.
  if (f->overran || !sound || count < 1 || count >= WORLD_MAX_CONFIGS) {
    configCount = 0;
    return 0;
  }
  // The separate lighting file is opened ahead of the loop, whose paths come from PathStream() and
  // not directly from f.
  if (lightFlag) {
    char path[64];
    snprintf(path, sizeof path, "data\\wld\\%s.lgh", shortName);
    int headerByte = 0, version = 0;
    if (!lightFile.Open(nullptr, path, "QZLGHT", &headerByte, &version, WORLD_VERSION)) {
      worldFile.Close();
      AddErrorMessage("WLD : MISSING FILE");
      filePath[0] = 0;   // said: the refusal adds nothing
      return 0;
    }
  }
  configs = new TrackConfig[count];
  configCount = count;
  for (int i = 0; i < count; ++i) {
    TrackConfig& c = configs[i];
    f->ReadText(c.name, 16);
    if (!c.path.Read(PathStream(), fileVersion)) return 0;
    c.lightMapWidth = f->ReadWord();
    c.lightMapHeight = f->ReadWord();
    if (f->overran) return 0;
  }
  // The count is at least 1 here, so the clamped number always names an entry.
  if (config < 1) config = 1;
  if (config > configCount) config = configCount;
  TrackPath& path = configs[config - 1].path;
  if (reversed && (path.flags & PATH_REVERSIBLE)) {
    // The paths just read lie forward while reversed still holds the request. It is cleared to
    // match them before ReversePath turns the path; a path without PATH_REVERSIBLE ends up forward
    // whatever was asked.
    reversed = 0;
    ReversePath();
  } else {
    reversed = 0;
  }
  LoadTrackPathInfo();
  return 1;
}

int World::ReadLightSchemes() {
  DataFile* f = &worldFile;
  // This value is read only to move past it.
  f->ReadInt();
  int32_t n = f->ReadInt();
  // The count is held against what the stream can still supply, at 96 bytes a scheme, before any
  // memory is taken: 1000 schemes need 96000 bytes.
  if (f->overran || n < 0 || !StreamHasRoom(f, (uint64_t)n, 96)) return 0;
  // An empty list still gets one zeroed entry, so that scheme 0, the choice in that case, exists.
  lightSchemes = new LightScheme[n > 0 ? n : 1]();
  lightSchemeCount = n;
  for (int i = 0; i < n; ++i) {
    LightScheme& s = lightSchemes[i];
    f->ReadText(s.name, 16);
    f->ReadText(s.sky, 16);
    f->ReadText(s.third, 16);
    // All three texts are read at every version, which keeps the stream in step; older files
    // merely have the later ones blanked.
    if (fileVersion < 169) memset(s.sky, 0, 16);
    if (fileVersion < 210) memset(s.third, 0, 16);
    for (Colour& c : s.colours) ReadColour(&c, f);
    for (float* v : {&s.sunIntensity, &s.ambientIntensity, &s.viewRange, &s.sunHeading, &s.sunElevation,
                     &s.skyHeading, &s.fogRange})
      *v = f->ReadFloat();
    // The value was read above to keep its place in the file; up to version 180 it is replaced by
    // full intensity before the range check sees it.
    if (fileVersion <= 180) s.sunIntensity = 1.0f;
    s.flags = f->ReadInt();
    ReadColour(&s.hazeColour, f);
    if (!SchemeSound(s)) return 0;
  }
  if (lightScheme < 0) lightScheme = 0;
  // A request for scheme 9 of 4 becomes 3; with no schemes it becomes 0.
  if (lightScheme > lightSchemeCount - 1) lightScheme = lightSchemeCount > 0 ? lightSchemeCount - 1 : 0;
  return f->overran ? 0 : 1;
}

// Returns 1 when all objects are in, 0 when another call is needed and -1 on failure. loadPosition
// carries the place from call to call.
int World::ReadObjects(uint32_t start) {
  // The flag is up only while objects are created; both ways out of the function lower it.
  LoadingObjects = 1;
  int taken = 0;
  // One object is read even when the time is already spent, so each call makes progress.
  while (loadPosition < objectCount && (taken == 0 || WithinBudget(start))) {
    TrackObject* object = CreateTrackObject(&worldFile, fileVersion);
    if (!object) {
      // Objects that were read are freed with the world; the count stops
      // at them.
      objectCount = loadPosition;
      LoadingObjects = 0;
      return -1;
    }
    objects[loadPosition++] = object;
    ++taken;
  }
  LoadingObjects = 0;
  return loadPosition < objectCount ? 0 : 1;
}

int World::ReadCameraMap() {
  DataFile* f = &worldFile;
  int32_t points = f->ReadInt();
  // The limit is tested before the loop because the points go straight into the world's own array.
  if (f->overran || points < 0 || points > CAMERA_AREA_LIMIT) return 0;
  cameraPointCount = points;
  for (int i = 0; i < points; ++i) {
    cameraPoints[i].x = f->ReadInt();
    cameraPoints[i].y = f->ReadInt();
  }
  int32_t triangles = f->ReadInt();
  if (f->overran || triangles < 0 || triangles > CAMERA_AREA_LIMIT) return 0;
  cameraTriangleCount = triangles;
  for (int i = 0; i < triangles; ++i) {
    CameraAreaTriangle& t = cameraTriangles[i];
    for (int32_t& p : t.points) {
      p = f->ReadInt();
      // Triangles name points by index, so a number outside the points just read fails the load
      // before anything can use it.
      if (p < 0 || p >= points) return 0;
    }
    t.camera = f->ReadInt();
    t.height = f->ReadFloat();
    if (!FloatWithin(t.height, -MAX_HEIGHT, MAX_HEIGHT)) return 0;
  }
  for (StartLight& light : startLights) ReadColour(&light.on, f);
  // Two values of the file are passed over; the delay and the interval are the fixed ones below.
  f->ReadInt();
  f->ReadInt();
  startLightDelay = 3000;
  startLightInterval = 1000;
  decorationDensity = f->ReadFloat();
  return f->overran || !FloatWithin(decorationDensity, 0.0f, MAX_DENSITY) ? 0 : 1;
}

int World::ReadMeshLighting() {
  DataFile* f = PathStream();
  // Every mesh gets room for all schemes first, because the file goes scheme by scheme: with 2
  // schemes and 3 meshes, the first scheme of all three meshes comes before the second scheme of
  // any.
  for (int i = 0; i < objectCount; ++i)
    if (objects[i]->IsLodMesh()) static_cast<LodMeshObject*>(objects[i])->AllocateLighting(lightSchemeCount);
  for (int s = 0; s < lightSchemeCount; ++s) {
    for (int i = 0; i < objectCount; ++i) {
      if (!objects[i]->IsLodMesh()) continue;
      if (!static_cast<LodMeshObject*>(objects[i])->lighting[s].Read(f, fileVersion)) return 0;
    }
  }
  return f->overran ? 0 : 1;
}

// Turns the object numbers in attachments and strips into checked references. It has to wait until
// all objects are read, since a number may point at a later one.
int World::LinkStrips() {
  auto attachmentAt = [this](int64_t index) -> AttachmentObject* {
    if (index < 0 || index >= objectCount || objects[index]->TypeId() != 8) return nullptr;
    return static_cast<AttachmentObject*>(objects[index]);
  };
  for (int i = 0; i < objectCount; ++i) {
    if (objects[i]->TypeId() == 8) {
      AttachmentObject* a = static_cast<AttachmentObject*>(objects[i]);
      // A joined attachment depends on both its sources, so each must exist and be an attachment
      // itself.
      if ((a->flags & ATTACH_JOINED) && (!attachmentAt(a->sources[0]) || !attachmentAt(a->sources[1]))) return 0;
    }
  }
  for (int i = 0; i < objectCount; ++i) {
    if (objects[i]->TypeId() != 9) continue;
    StripObject* strip = static_cast<StripObject*>(objects[i]);
    for (int e = 0; e < 2; ++e) {
      // Both ends are required, which lets the curve check below use them without a null test.
      strip->ends[e] = attachmentAt(strip->endIndices[e]);
      if (!strip->ends[e]) return 0;
    }
    // A curve's end names a point of the end's own (joined ones take their
    // heights from their sources at set-up into their own points).
    for (int c = 0; c < strip->curveCount; ++c) {
      for (int e = 0; e < 2; ++e) {
        const int point = strip->curves[c].points[e];
        if (point < 0 || point >= strip->ends[e]->pointCount) return 0;
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The states

int World::LoadStep() {
  // A state that fails only sets the flag and returns 0; the next call arrives here, cleans up and
  // returns 1. A return of 1 thus means the work is over, and refused tells a failed load from a
  // finished one.
  if (failed) {
    // A file that ends early or fails a check is no track: said so, and
    // nothing of it is kept (the caller drops the world).
    worldFile.Close();
    lightFile.Close();
    Release();
    failed = 0;
    loaderState = 0;
    refused = 1;
    // An empty path means that ReadConfigurations has already reported the missing lighting file.
    if (filePath[0]) AddMessageText(Texts[TX_3A_CORRUPTF], filePath, &ColourPaleRed);
    return 1;
  }
  // Only states 5 and 15 measure their work against this time; the others do their whole step in
  // one call.
  uint32_t start = SysMilliseconds();
  switch (loaderState) {
    case 1:
      if (!ReadConfigurations()) {
        failed = 1;
        return 0;
      }
      SetStatusText(Texts[TX_3A_PRGCOLRS]);
      loaderState = 2;
      return 0;
    case 2:
      fileValue = worldFile.ReadInt();
      // The textures come before the templates because the pot check in state 3 needs their count.
      if (worldFile.overran || !textures.Read(&worldFile, fileVersion)) {
        failed = 1;
        return 0;
      }
      SetStatusText(Texts[TX_3A_PRGDUPLI]);
      loaderState = 3;
      return 0;
    case 3: {
      domeRadius = worldFile.ReadFloat();
      domeHeight = worldFile.ReadFloat();
      int32_t n = worldFile.ReadInt();
      // As with the schemes, the count must fit the rest of the file, here at 28 bytes a template,
      // before the array is allocated.
      if (worldFile.overran || !WorldDistance(domeRadius) || !WorldDistance(domeHeight) || n < 0 ||
          !StreamHasRoom(&worldFile, (uint64_t)n, 28)) {
        failed = 1;
        return 0;
      }
      duplicators = new Duplicator[n > 0 ? n : 1];
      duplicatorCount = n;
      for (int i = 0; i < n; ++i) {
        if (!duplicators[i].Read(&worldFile, fileVersion)) {
          failed = 1;
          return 0;
        }
        // A pot surface beyond the texture list would bind nothing.
        if (duplicators[i].pot)
          for (int s = 0; s < duplicators[i].pot->surfaceCount; ++s)
            if (duplicators[i].pot->surfaces[s].texture < 0 || duplicators[i].pot->surfaces[s].texture >= textures.count) {
              failed = 1;
              return 0;
            }
      }
      SetStatusText(Texts[TX_3A_PRGLGTSC]);
      loaderState = 4;
      return 0;
    }
    case 4: {
      if (!ReadLightSchemes()) {
        failed = 1;
        return 0;
      }
      int32_t n = worldFile.ReadInt();
      if (worldFile.overran || n < 0 || n > WORLD_MAX_OBJECTS || !StreamHasRoom(&worldFile, (uint64_t)n, 4)) {
        failed = 1;
        return 0;
      }
      // The array has its full size from the start, zeroed, although the file fills only the first
      // n places. This leaves room for more objects without moving the list.
      objects = new TrackObject*[WORLD_MAX_OBJECTS]();
      objectCount = n;
      loadPosition = 0;
      SetStatusText(Texts[TX_3A_PRGRDOBS]);
      loaderState = 5;
      return 0;
    }
    case 5: {
      int done = ReadObjects(start);
      if (done < 0) {
        failed = 1;
        return 0;
      }
      if (!done) return 0;
      // The camera map follows the last object directly in the file, so it is read in the same
      // call that finishes the objects.
      if (!ReadCameraMap()) {
        failed = 1;
        return 0;
      }
      SetStatusText(Texts[TX_3A_PRGLGTIN]);
      loaderState = 6;
      return 0;
    }
    case 6: {
      int ok = ReadMeshLighting();
      // Both files are closed before the result is looked at, so they do not stay open on either
      // outcome.
      worldFile.Close();
      lightFile.Close();
      // From here on the load works on memory alone, so all cross references are proved first:
      // set-up and drawing may then use them unchecked.
      if (!ok || !LinkStrips() || !CheckTextureIndices()) {
        failed = 1;
        return 0;
      }
      loadPosition = 0;
      SetStatusText(Texts[TX_3A_PRGBMPTX]);
      loaderState = 7;
      return 0;
    }
    case 7:
      MakeBumpTexture();
      SetStatusText(Texts[TX_3A_PRGINICL]);
      loaderState = 8;
      return 0;
    case 8:
      InitColours();
      SetStatusText(Texts[TX_3A_PRGCHPTS]);
      loaderState = 9;
      return 0;
    case 9:
      CountTimingLines();
      SetStatusText(Texts[TX_3A_PRGEXTRA]);
      loaderState = 10;
      return 0;
    case 10:
      // Here all objects are set up, LOD meshes included, whereas a change of configuration leaves
      // those out.
      for (int i = 0; i < objectCount; ++i) SetupObject(i);
      SetStatusText(Texts[TX_3A_PRGSTOBS]);
      loaderState = 11;
      return 0;
    case 11:
      // This relies on state 8 having emptied the start lights' parts and on the objects being set
      // up.
      BuildObjectLists();
      SetStatusText(Texts[TX_3A_PRGMAPSQ]);
      loaderState = 12;
      return 0;
    case 12:
      BuildMapSquares();
      SetStatusText(Texts[TX_3A_PRGPTHIN]);
      loaderState = 13;
      return 0;
    case 13:
      PrepareRaceStart();
      LoadSkyTextures();
      // With customTextures at 0, a file of version 223 or later skips computing the average
      // colours; every other case passes through state 14 first.
      if (Config.customTextures == 0 && fileVersion >= 223) {
        SetStatusText(Texts[TX_3A_PRGLDTEX]);
        loadPosition = 0;
        loaderState = 15;
      } else {
        SetStatusText(Texts[TX_3A_PRGAVCOL]);
        loaderState = 14;
      }
      return 0;
    case 14:
      textures.ComputeAverageColours();
      loadPosition = 0;
      SetStatusText(Texts[TX_3A_PRGLDTEX]);
      loaderState = 15;
      return 0;
    case 15: {
      int taken = 0;
      // Same slicing as for the objects: at least one texture a call, then as many as the time
      // allows.
      while (loadPosition < textures.count && (taken == 0 || WithinBudget(start))) {
        textures.entries[loadPosition++].Load();
        ++taken;
      }
      if (loadPosition < textures.count) return 0;
      loadPosition = 0;
      SetStatusText(Texts[TX_3A_PRGPTHAD]);
      loaderState = 16;
      return 0;
    }
    case 16:
      if (config >= 1 && config <= configCount) configs[config - 1].path.Prepare();
      // With graphics the load is not over yet: BeginRebuild moves on to state 17, and only its
      // end returns 1.
      if (loadGraphics) {
        BeginRebuild(graphicsOption);
        return 0;
      }
      Finish();
      return 1;
    case 17:
      LoadTexturesStep();
      // rebuildState counts as finished at 0; until then each call does one more step.
      if (rebuildState != 0) return 0;
      Finish();
      return 1;
    default:
      // A call while idle ends up here as well and reports that there is nothing left to do.
      Finish();
      return 1;
  }
}

// Checks the texture numbers of attachments, strips and soft bodies against the list, so that
// drawing need not.
int World::CheckTextureIndices() const {
  auto known = [this](int index) { return index >= 0 && index < textures.count; };
  for (int i = 0; i < objectCount; ++i) {
    TrackObject* o = objects[i];
    switch (o->TypeId()) {
      case 8: {
        AttachmentObject* a = static_cast<AttachmentObject*>(o);
        // The number matters only when the attachment is textured and has triangles; otherwise any
        // value passes.
        if ((a->flags & ATTACH_TEXTURED) && a->triangleCount && !known(a->texture)) return 0;
        break;
      }
      case 9: {
        StripObject* s = static_cast<StripObject*>(o);
        for (int k = 0; k < s->surfaceCount; ++k)
          if (!known(s->surfaces[k].texture)) return 0;
        break;
      }
      case 14:
        if (!known(static_cast<SoftBodyObject*>(o)->texture)) return 0;
        break;
      default: break;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Rebuild and preload

void World::BeginRebuild(int option) {
  graphicsOption = option;
  rebuildState = 1;
  SetStatusText(Texts[TX_3A_PRGREBLD]);
  loaderState = 17;
  // The layout's objects stand at the end of the list and are not batched, so the loop stops
  // before them.
  for (int i = 0; i < objectCount - layoutObjectCount; ++i) {
    if (!objects[i]->IsLodMesh() || !objects[i]->radius) continue;
    // -1 marks a level as belonging to no batch, which would otherwise still name one from before
    // the rebuild.
    for (LodLevel& level : static_cast<LodMeshObject*>(objects[i])->levels) level.batch = -1;
  }
}

void World::BeginPreload() {
  // Loading, rebuilding and preloading share loaderState, so a preload may start only when none of
  // them is running.
  if (loaderState != 0) return;
  SetStatusText(Texts[TX_3A_PRGPRELO]);
  loaderState = 17;
  // A preload runs in the same state 17 as a rebuild but enters at step 5 where the rebuild starts
  // at 1.
  rebuildState = 5;
}

// ---------------------------------------------------------------------------
// Release

void World::Release() {
  // Also drops a rebuild in progress, since FreeBatches sets state 17 back to 0. Every pointer is
  // nulled and every count zeroed after its list goes, so a second call finds nothing to free.
  FreeBatches();
  if (configs) delete[] configs;
  configs = nullptr;
  configCount = 0;
  delete[] duplicators;
  duplicators = nullptr;
  duplicatorCount = 0;
  // The movable objects are cleared while the object list still exists.
  ClearMovableObjects();
  if (objects) {
    // After a failed read objectCount has been cut to the objects really created, so just those
    // are deleted.
    for (int i = 0; i < objectCount; ++i) delete objects[i];
  }
  delete[] objects;
  objects = nullptr;
  objectCount = 0;
  layoutObjectCount = 0;
  delete[] lightSchemes;
  lightSchemes = nullptr;
  lightSchemeCount = 0;
  // BeginLoad saves the requested scheme around this call for this reason.
  lightScheme = 0;
  delete[] preloadNames;
  preloadNames = nullptr;
  preloadCount = 0;
  cameraPointCount = cameraTriangleCount = 0;
  // The parts pointed into the models of the templates deleted above and would otherwise dangle.
  for (StartLight& light : startLights)
    for (Colour*& part : light.parts) part = nullptr;
  FreeMapSquares();
  ReleaseRuntimeState();
}
