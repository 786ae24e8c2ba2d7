/*
 * Holds the field order of the records embedded in game packets and a table of each packet type's
 * size and routes. Every In::Field has an Out::Field that must list the same fields in the same
 * order, or a reader would take bytes for the wrong field.
 */
#include "net/packets.h"

#include "net/packetbundle.h"

namespace GamePacket {

void In::Field(PlayerInfo& v) {
  (*this)(v.name, v.plate, v.connectionIndex, v.kind, v.flags, v.figure, v.playerId, v.gridPosition, v.spare39,
          v.pitOptions, v.helmetExists, v.helmetName);
}

void Out::Field(const PlayerInfo& v) {
  (*this)(v.name, v.plate, v.connectionIndex, v.kind, v.flags, v.figure, v.playerId, v.gridPosition, v.spare39,
          v.pitOptions, v.helmetExists, v.helmetName);
}

// The colours go as raw bytes between the named fields and the setup, which the CarSetup overload
// copies whole.
void In::Field(CarSetupBlock& v) {
  (*this)(v.skinExists, v.carName);
  reader.Bytes(&v.colours, (int)sizeof v.colours);
  Field(v.setup);
}

void Out::Field(const CarSetupBlock& v) {
  (*this)(v.skinExists, v.carName);
  writer.Bytes(&v.colours, (int)sizeof v.colours);
  Field(v.setup);
}

void In::Field(LayoutObjectRecord& v) { (*this)(v.x, v.y, v.z, v.flags, v.templateIndex, v.heading); }

void Out::Field(const LayoutObjectRecord& v) { (*this)(v.x, v.y, v.z, v.flags, v.templateIndex, v.heading); }

// Lets the Send template in the header reach the bundle without the header including
// net/packetbundle.h.
int SendBytes(const uint8_t* bytes, int length) { return SendGamePacket(bytes, length); }

namespace {

struct Entry {
  // One byte is enough, since a bundled packet has at most 246 bytes and the largest entry here is
  // 212.
  uint8_t size;
  const char* route;
};

// Indexed by type; size 0: never sent (16 and 51 are not used).
const Entry Catalogue[74] = {
    {0, ""},     {68, "H"},   {52, "B"},   {68, "H"},   {68, "BJ"},  {212, "BJ"}, {36, "B"},   {60, "J"},
    {4, "B"},    {4, "B"},    {36, "HB"},  {4, "B"},    {4, "B"},    {4, "B"},    {4, "B"},    {28, "B"},
    {0, ""},     {4, "B"},    {4, "B"},    {16, "J"},   {60, "B"},   {8, "H"},    {4, "J"},    {4, "HB"},
    {36, "J"},   {4, "HG"},   {4, "B"},    {4, "B"},    {4, "B"},    {4, "B"},    {4, "B"},    {4, "B"},
    {8, "B"},    {8, "B"},    {12, "G"},   {4, "B"},    {8, "B"},    {8, "G"},    {8, "B"},    {12, "B"},
    {12, "B"},   {4, "H"},    {4, "B"},    {68, "G"},   {4, "HJ"},   {12, "B"},   {132, "BJ"}, {24, "B"},
    {4, "H"},    {56, "J"},   {4, "B"},    {0, ""},     {4, "B"},    {8, "B"},    {8, "B"},    {24, "B"},
    {8, "B"},    {8, "B"},    {68, "J"},   {132, "GJ"}, {4, "B"},    {0, ""},     {0, ""},     {4, "B"},
    {4, "B"},    {24, "HG"},  {4, "B"},    {124, "B"},  {4, "HG"},   {16, "B"},   {4, "B"},    {4, "B"},
    {4, "B"},    {68, "B"},
};

}  // namespace

int SizeOf(int type) { return type >= 0 && type < 74 ? Catalogue[type].size : 0; }

// A type may have several routes, so the whole string is searched for B: 46 ("BJ") is true, 34
// ("G") is false. The range check also keeps the index inside the table.
bool TravelsInBundles(int type) {
  if (type < 2 || type > 73) return false;
  for (const char* r = Catalogue[type].route; *r; ++r)
    if (*r == 'B') return true;
  return false;
}

}  // namespace GamePacket
