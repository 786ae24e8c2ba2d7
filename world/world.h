// The world: one track loaded from its world file (and lighting file) by a
// loader that works in slices of 50 ms, its configurations and paths,
// templates, light schemes, track objects, camera areas and textures; and
// at run time, as physics sees it, gravity and wind, the 16 x 16 map
// squares of surface and post objects under which bodies probe, and the
// object grid of movable objects at rest that the physics list's broad
// phase walks.
#pragma once
#include <cstdint>

#include "core/datafile.h"
#include "core/fixedmath.h"
#include "core/colours.h"
#include "world/path.h"
#include "world/tracktextures.h"

class TrackObject;
class PlacedObject;
class SpeedLimitZone;
class StartGridObject;
class Car;
class EngineMesh;
struct Material;
struct Duplicator;

constexpr int WORLD_MAX_OBJECTS = 16384;
constexpr int WORLD_MAX_CONFIGS = 16;        // counts 0..15 are accepted
constexpr int CAMERA_AREA_LIMIT = 256;       // points, and triangles
constexpr int WORLD_MAX_BATCHES = 512;
constexpr int PRELOAD_NAME_LIMIT = 256;
constexpr int WORLD_TEXTURE_PARAMETERS = 17;
constexpr int BUMP_SIZE = 256;
constexpr int WORLD_FIRST_VERSION = 249;     // older tracks are obsolete
constexpr int WORLD_VERSION = 250;
constexpr uint32_t LOAD_SLICE_MS = 50;

// One configuration of the track: its name, path and the light-map block
// size a reversed path rotates its light maps by.
struct TrackConfig {
  char name[16] = {};
  TrackPath path;
  int lightMapWidth = 24, lightMapHeight = 6;
};

// One weather or time of day (96 bytes in the file).
struct LightScheme {
  char name[16];
  char sky[16];        // the sky picture; "<sky>_E" is the environment map
  char third[16];
  Colour colours[3];   // ambient (first), second, sun (third)
  float sunIntensity;  // scales the third colour
  float ambientIntensity;  // scales the first colour
  float viewRange;     // metres the view reaches
  float sunHeading, sunElevation;  // radians
  float skyHeading;    // the sky dome's turn, radians
  float fogRange;      // metres
  int32_t flags;       // LIGHT_SCHEME_...
  Colour hazeColour;

  // The sky's turn and the fog's far end are kept as the file has them;
  // these give what the drawing may use: the turn, or 0 when it is no sane
  // angle; the far end, or 0 (no fog) when it is no positive distance.
  float SkyTurn() const;
  float FogReach() const;
};
static_assert(sizeof(LightScheme) == 96);

enum LightSchemeFlags {
  LIGHT_SCHEME_HAZE = 1,   // haze and fog
};

// A start light: three red and one green; the model colours it drives.
struct StartLight {
  Colour off, on;
  Colour* parts[4];
};

constexpr int START_LIGHT_PARTS = 16;
constexpr int MARKER_SLOTS = 32;
constexpr int SPEED_ZONE_LIMIT = 8;
constexpr int PIT_STOP_LIMIT = 32;

struct CameraAreaPoint {
  int32_t x, y;        // Fixed
};
struct CameraAreaTriangle {
  int32_t points[3];
  int32_t camera;      // object index of the track camera it selects
  float height;        // metres: points at or below it do not use it
};

constexpr int GRID_SIZE = 16;   // cells a side of the map squares and the object grid

struct MapSquare {
  uint16_t surfaceCount;
  uint16_t probeCount;
  TrackObject** surfaces;   // surface objects whose plan bounds overlap the cell
  TrackObject** probes;     // objects with a probe reach (posts) reaching the cell
};

struct GridEntry {
  GridEntry* next;
  PlacedObject* object;     // null: a free entry of the pool
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Cells covered by the circle at (x, y) (Fixed) with the radius (Fixed):
  // 0 when it lies wholly outside the grid, else 1 with the ranges clamped
  // into 0..15.
  int GridCellRange(int* firstColumn, int* lastColumn, int* firstRow, int* lastRow, Fixed x, Fixed y,
                    Fixed radius) const;
  // Enters the object into (or takes it out of) every cell its body's circle
  // covers. The body must keep the position and radius it was entered with.
  void GridInsert(PlacedObject* object);
  void GridRemove(PlacedObject* object);
  // Fills the map squares from the objects of the selected configuration.
  void BuildMapSquares();
  // Builds the bodies of the placed objects of the configuration and
  // direction, enters those that meet the grid into the movable list and
  // the grid.
  void BuildMovableObjects();
  void ClearMovableObjects();

  // Device-reset hooks: give up the graphics the device released, then
  // reload the textures and start building the rest again.
  void ReleaseMeshes();
  void ReleaseDuplicatorModels();
  void FreeBatches();
  void ReloadTextures();

  // ---- loading
  // Opens data\wld\<track>.wld and arms the loader; 1 when loading has
  // begun. 0 after the message of the failure ("Unknown track", "Track not
  // found", "Corrupted file <path>", "File was created by a later version :
  // <path>", "Obsolete track"); the caller then destroys the world.
  int Open(const char* trackName, const char* shortTrackName, int loadGraphics, int option, int configuration,
           int reverse, int lightScheme);
  // 1 when the track's world file would open (its header alone is read);
  // 0 after the message Open would give. Nothing of any world changes.
  static int TrackFileOpens(const char* trackName);
  void BeginLoad();
  // One frame's work; 1 when loading has finished or failed (state 0).
  int LoadStep();
  int IsLoading() const { return loaderState >= 1 && loaderState <= 16; }
  // Loading or rebuilding meshes: the screen that shows the world steps the
  // loader once a frame until this is false.
  int LoaderBusy() const { return loaderState != 0; }
  void SetStatusText(const char* text);
  void BeginRebuild(int option);
  void BeginPreload();
  int LoadTexturesStep();
  void Release();
  void MakeBumpTexture();
  void ReversePath();

  // ---- the world at run time
  // Selects the configuration (clamped to 1..count) and direction; a change
  // rebuilds the object lists and map squares and prepares the new path.
  void SelectConfig(int configuration, int reverse);
  // Sets the path pointers from the selected configuration; an open timing
  // path caps the race at one lap.
  void ConfigureCurrentPath();
  const char* ConfigName() const;
  int CheckpointCount() const;
  int IsRallycross() const;
  void RebuildObjectLists(int all);
  void InitColours();
  void CountTimingLines();
  void SetupObject(int index);
  // Every object's Setup, or with all 0 every object that is not a level mesh.
  void SetupObjects(int all);
  void BuildObjectLists();
  void CollectStartObject(PlacedObject* object);
  // Gives up the objects' bodies and rebuilds them, and the physics list.
  void RebuildMovableObjects();

  // Start lights.
  void ClearStartLightParts();
  void SetStartLight(int index, int on);
  void RefreshStartLights();
  void ResetStartLights();
  void StartLightsGo();
  void PrepareRaceStart();
  // Wind.
  void RandomWind(float* strength, float* direction);
  void SetWind(float strength, float direction);
  // One 0.01 s step: the wind gusts and the start lights.
  void Step();
  void StepStartLights();
  // The race's wind (or none), and the vector from strength and direction.
  void PrepareWind();
  void UpdateWindVector();

  // Start and pit places and speed-limit zones.
  int StartPositionCount() const;
  void GetStartPosition(FixedVector* position, float* heading, int slot, int unused, int skipLayout,
                        FixedVector* second, float* secondHeading = nullptr);
  void GetPitPosition(FixedVector* position, float* heading, int slot, Car* car);
  SpeedLimitZone* FindSpeedLimitZone(Fixed x, Fixed y) const;
  // The lowest speed limit of the listed zones (km/h); 255 without zones.
  int MinSpeedLimit() const { return speedLimitZoneCount > 0 ? lowestSpeedLimit : 255; }

  // The track path info file.
  void LoadTrackPathInfo();
  void SaveTrackPathInfo();

  // Drawing: the objects of the configuration, the render batches, the
  // sorted transparent pass and the rubber.
  void DrawAlphaObjects(const uint8_t* states, int bit, int shadow, int firstNode, int lastNode);
  // Queue a car or a transparent object for the sorted pass; null when the
  // sort is full.
  struct SortNode* MakeSortNode(Car* car, int32_t key);
  struct SortNode* MakeSortNodeObject(class LodMeshObject* object, Fixed distance);
  void PlaceDecorations();
  void ReleaseDecorations();

  // ---- light schemes
  void SelectLightScheme(int index);
  const char* LightSchemeName() const;
  void LoadSkyTextures();
  void LoadEnvironmentMap();
  void ApplyLightScheme(int rebuild);
  void RebuildLightMap();

  uint8_t lapDone = 0;              // a car completed a lap

  // ---- objects and cameras
  int FindCameraAt(const FixedVector& point) const;
  void AimTrackCamera(const FixedVector& target, int camera, float* fieldOfView, int* aimed);
  void DeleteObject(int index);
  void AddObjectToNodeLists(int index);
  void RemoveObjectFromNodeLists(int index);
  void RemoveLayoutObjects();

  // ---- render batches
  void BuildBatches();
  // Up to 128 objects (at most 24,576 vertices and triangles) whose
  // level-pass meshes it built; moves the cursor, sets passDone at the end.
  int CollectBatchObjects(int pass, class LodMeshObject** taken);

  // Loader.
  int loaderState = 0;             // 0 idle or finished; 1-16 the load steps; 17 rebuild and preload
  int loadPosition = 0;            // how far a sliced step has got
  int fileVersion = 0;
  int loadGraphics = 0, graphicsOption = 0;
  DataFile worldFile, lightFile;   // the lighting file is in use while open
  char statusText[64] = {};
  char shortName[4] = {};          // the track's first two characters: the lighting file's name
  int failed = 0;                  // the next LoadStep releases the world
  int refused = 0;                 // the last load failed: the world holds no track
  char filePath[32] = {};          // the world file being read, for the refusal's message
  int lodPass = 0, rebuildState = 0, objectCursor = 0, objectPhase = 0, passDone = 0;
  int frameCleared = 0;
  int preloadCount = 0;
  char (*preloadNames)[32] = nullptr;  // owned while preloading

  float gravity = -9.81f;          // m/s^2

  // The selected configuration's path; the light-map path (when it has
  // nodes), the timing path (also flagged for timing) and the path-info
  // path (also closed). All null without a configuration.
  TrackPath* currentPath = nullptr;
  TrackPath* lightMapPath = nullptr;
  TrackPath* timingPath = nullptr;
  TrackPath* pathInfoPath = nullptr;
  uint8_t pathInfoChanged = 0;     // a car passed a timing point since the info file was written

  // Start lights: the parts of one model, the sequence and its clock.
  int startLightTemplate = -1;     // -1 none yet, -2 parts of two models
  int startLightPartCount = 0;
  PlacedObject* startLightParts[START_LIGHT_PARTS] = {};
  int lightTimer = 0, nextLightTime = 0;  // ms
  int startLightState = 0;         // 0 waiting, 1-3 reds on, 4 green
  int StartLightsGreen() const { return startLightState == 4; }

  // Start and pit markers (placed objects), the start grid.
  PlacedObject* gridMarkers[MARKER_SLOTS] = {};
  PlacedObject* pitMarkers[MARKER_SLOTS] = {};
  int gridMarkerCount = 0, pitMarkerCount = 0;
  StartGridObject* startGrid = nullptr;
  // Speed-limit zones by half length, largest first, and their common circle.
  int speedLimitZoneCount = 0;
  SpeedLimitZone* zones[SPEED_ZONE_LIMIT] = {};
  Fixed zoneCentreX = 0, zoneCentreY = 0;
  float zoneRadiusSquared = 0.0f;  // m^2
  int lowestSpeedLimit = 255;      // km/h
  // Placed objects whose template carries the pit flag, standing in a zone.
  int pitStopCount = 0;
  PlacedObject* pitStops[PIT_STOP_LIMIT] = {};

  float wind[3] = {0, 0, 0};       // m/s; z stays 0
  // The wind's mean and current direction (radians) and strength (m/s)
  // with their rates, and the square root of the mean strength that the
  // wind models spin by.
  float meanWindDirection = 0.0f, windDirection = 0.0f, windDirectionRate = 0.0f;
  float meanWindStrength = 0.0f, meanWindStrengthRoot = 0.0f, windStrength = 0.0f, windStrengthRate = 0.0f;

  int config = 1;                   // selected configuration, 1-based
  int reversed = 0;
  int configCount = 0;
  TrackConfig* configs = nullptr;   // owned
  int32_t fileValue = 0;            // the int before the texture list, kept
  TrackTextureList textures;
  int timingLineCount = 0;
  float decorationDensity = 0.5f;

  int objectCount = 0;
  TrackObject** objects = nullptr;  // owned (room for WORLD_MAX_OBJECTS), each object too
  int layoutObjectCount = 0;        // the last objects of the array
  int duplicatorCount = 0;
  Duplicator* duplicators = nullptr;  // owned

  int lightScheme = 0, lightSchemeCount = 0;
  LightScheme* lightSchemes = nullptr;  // owned
  StartLight startLights[4] = {};
  int startLightDelay = 3000, startLightInterval = 1000;  // ms

  int cameraPointCount = 0, cameraTriangleCount = 0;
  CameraAreaPoint cameraPoints[CAMERA_AREA_LIMIT] = {};
  CameraAreaTriangle cameraTriangles[CAMERA_AREA_LIMIT] = {};

  int batchCount = 0;
  EngineMesh* batches[WORLD_MAX_BATCHES] = {};

  float textureParameters[WORLD_TEXTURE_PARAMETERS] = {};

  // Small road bumps that strips add to their surface: a wrapping height
  // field and the shape of one bump.
  int bumpSeed = 30168, bumpFeatures = 32, bumpRadius = 48;
  int8_t bumpMap[BUMP_SIZE * BUMP_SIZE] = {};
  uint8_t bumpShape[256] = {};

  // Drawing distance and the sky. The light scheme gives the sky textures
  // and the environment map; a world without them draws 1000 m with the
  // built-in sky.
  float viewRange = 1000.0f;        // metres; the far plane lies 64 m beyond
  Material* skyTexture = nullptr;   // the dome's picture, null: none
  Material* skyTexture2 = nullptr;  // its second variant (the "s_sky" surfaces)
  Material* environmentMap = nullptr;
  // The sky dome (from the world file); radius / height goes to the render
  // engine with the light scheme.
  float domeRadius = 1000.0f;       // metres
  float domeHeight = 500.0f;        // metres above the camera
  float skyHeading = 0.0f;          // the current light scheme's turn of the sky, radians
  int hazeOn = 0;                   // the current light scheme has haze
  uint32_t hazeColour = 0;          // its colour, packed

  MapSquare squares[GRID_SIZE * GRID_SIZE] = {};
  TrackObject** squareLists = nullptr;  // owned: every cell's surface lists, then every probe list

  Fixed gridOriginX = 0, gridOriginY = 0, gridEndX = 0, gridEndY = 0;
  Fixed cellWidth = 10 * 65536, cellHeight = 10 * 65536;

  int movableCount = 0;
  PlacedObject** movable = nullptr;     // owned array
  GridEntry* cells[GRID_SIZE * GRID_SIZE] = {};  // index column + 16 x row
  int poolSize = 0;
  GridEntry* pool = nullptr;            // owned
  int poolCursor = 0;

 private:
  void FreeMapSquares();
  int ReadConfigurations();
  int ReadLightSchemes();
  int ReadObjects(uint32_t budgetEnd);
  int ReadCameraMap();
  int ReadMeshLighting();
  int LinkStrips();
  int CheckTextureIndices() const;
  void ReleaseRuntimeState();
  void Finish();
  DataFile* PathStream() { return lightFile.IsOpen() ? &lightFile : &worldFile; }
 public:
  // The selected configuration's path when it is a closed timing path with
  // nodes, whether or not the path pointers are set yet.
  TrackPath* PathInfoPath();
};

// Set while the loader creates track objects: their lighting entries come
// from the file.
extern int LoadingObjects;
// The state word of the bump generator.
extern uint16_t BumpRandom;
// The world's own generator, x = (5x + 1) mod 65536: the wind's gusts and
// the decoration figures.
extern uint32_t WorldRandom;
inline uint32_t StepWorldRandom() { return WorldRandom = (WorldRandom * 5 + 1) & 0xFFFF; }

// The world in use, or null.
extern World* CurrentWorld;
// The one rule of every screen that shows a world: while the current world
// is loading or rebuilding its meshes, one loader step a frame. True while
// it is still busy afterwards.
bool StepWorldLoader();
// A current world whose load was refused is deleted: no track is loaded.
void DropRefusedWorld();
// Set by the race code while it places a car that joins.
extern int PlacingNewCar;
// "data\knw\<code>.trs" of the world's configuration and direction.
void TrackPathInfoName(char* out, int size);
// Empties the sorted transparent pass (each frame).
void ClearAlphaSort();
// The vertex lighting factors from the current view's sky and sun.
void SetLightingFactorsFromView();
