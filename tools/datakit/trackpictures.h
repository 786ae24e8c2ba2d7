// The tracks' pictures, drawn in code: the ground, kerb, line, wall, sign and
// object pictures every track's texture entries and templates name, and the
// sky pictures of the light schemes with their environment pictures.
//
// How to use: WriteTrackPictures(dataFolder + "/pic", &error) writes them
// all (the default data does this); name a picture in a texture entry or a
// light scheme by the constants below. Each is a 256 x 256 .raw square of
// red, green, blue bytes that tiles in both directions; the alpha-tested ones
// also have an alpha square under "<name>ATEST", the name their texture
// entries use. A sky picture is the dome's polar map (zenith in the middle,
// the horizon on the circle of half the side); its "<sky>_E" companion is
// the environment picture, sky over the upper half and ground below.
// The bytes depend on nothing but this code: written twice they are equal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Ground and trackside pictures.
#define PIC_TARMAC "tarmac"
#define PIC_PIT_TARMAC "pit_tarmac"
#define PIC_KERB "kerb"            // red and white blocks alternating down the picture (along a strip)
#define PIC_LINE "line"            // white paint
#define PIC_CHEQUER "chequer"      // the finish line's black and white squares
#define PIC_CONCRETE "concrete"
#define PIC_GRASS "grass"
#define PIC_GRAVEL "gravel"
#define PIC_DIRT "dirt"            // the loose surface
#define PIC_WALL "wall"
#define PIC_TYRE_WALL "tyre_wall"
#define PIC_SIGN "sign"            // an advertising board
#define PIC_CONE "cone"            // orange plastic
#define PIC_RUBBER "rubber"        // a tyre's black rubber
#define PIC_FLAG "flag"            // a cloth flag: the hoist at the start of u
// Alpha tested: the colour square under the name, the alpha square (0 or
// 255) under the name and "ATEST".
#define PIC_FENCE "fence"          // a wire catch fence
#define PIC_CHEVRON "chevron"      // a corner board: white arrows on red
// Sky pictures; each has "<name>_E".
#define PIC_SKY_DAY "sky_day"
#define PIC_SKY_OVERCAST "sky_overcast"
#define PIC_SKY_EVENING "sky_evening"

constexpr int TRACK_PICTURE_SIDE = 256;

// One picture: side x side red, green, blue bytes, and alpha bytes when it
// is alpha tested (else empty).
struct TrackPicture {
  std::string name;
  int side = 0;
  std::vector<uint8_t> rgb, alpha;
};

// Every track picture in the order they are written, each "_E" environment
// picture after its sky.
std::vector<TrackPicture> MakeTrackPictures();
// The average colour of the kit's sky picture of that name (PIC_SKY_...)
// as the program takes it from the loaded picture, which makes it the
// light scheme's sky colour in a race. 1 on success; 0 for a name no kit
// sky has.
int TrackSkyAverage(const char* sky, uint8_t average[4]);
// The .raw files into picFolder: "<name>.raw" and for alpha-tested ones
// "<name>ATEST.raw". 1 on success; otherwise *error names the file.
int WriteTrackPictures(const std::string& picFolder, std::string* error);
