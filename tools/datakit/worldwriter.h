// World files: data\wld\<track>.wld ("QZWORL") and, when asked, the track
// lighting file data\wld\<xx>.lgh ("QZLGHT") with the paths and mesh
// lighting, written from a World's own records.
#pragma once
#include <string>

class World;

// Writes the world's records into <dataFolder>/wld/<track>.wld, and with
// withLighting the paths and mesh lighting into <dataFolder>/wld/<xx>.lgh
// (xx the track name's first two characters). 1 on success.
int WriteWorldFiles(const std::string& dataFolder, const char* trackName, const World& world, int version,
                    int withLighting);

// A fixture world with every object type, two configurations, two light
// schemes, both template kinds, textures and a camera map; extraObjects
// more placed objects and strip pairs (for a track of real size).
void BuildFixtureWorld(World* world, int extraObjects);

// The strip fixtures: strips between attachments side by side along +y, each
// 20 m long: a flat road 1 m up (x 5..15), a banked one (x 35..45), a crowned
// one with kerbs (x 65..75), a road with an upright wall at its right edge
// (x 95..105), a road to a joined attachment across a gap (x 120..140), and a
// timing line across the flat road at y 20. One configuration whose path has
// no nodes (no timing path), one light scheme, five textures.
void BuildStripFixtureWorld(World* world);

// The fixture world with the track side's moving things added after its
// objects: trees of each kind (plain, leaves along one ring, branch lengths
// at random, 20 branches, spread 0), a windsock template whose sock is a
// sub-part, wind models on it and on the point-set template, and a second
// decoration row and object.
void BuildTrackSideFixtureWorld(World* world);
// A windsock: a pole with the sock, a sub-part at its top, that spins about
// its own y axis (free with FreeObjectModel and delete).
struct ObjectNode;
ObjectNode* MakeWindsockModel();

// A track of the product: for now the fixture world's objects around a
// closed timing path (the tracks' own scenery comes with the track work).
void BuildDefaultTrack(World* world, int seed);

// The seven tracks of the product into <dataFolder>/wld.
int WriteDefaultTracks(const std::string& dataFolder, std::string* error);
