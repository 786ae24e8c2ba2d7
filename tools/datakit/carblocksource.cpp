// The kit's cars as the source of the program's built-in car definition
// blocks, with the data check's words of the first three under the
// network's proof.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cartables.h"
#include "core/crc.h"
#include "core/fixedmath.h"
#include "net/admission.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/kitcars.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"

int WriteCarDefinitionSource(const std::string& path, std::string* error) {
  // The fitting builds the cars, which read the class table and build
  // meshes of the body models, as the program does after its start-up.
  if (CarClassTable[1].Name == 0) InitCarClassTable();
  BuildTrigTables();
  ResetIdentityFrame();
  LoadKitBodyObjects();
  std::string out;
  out += "// Written by zvr-datakit: the built-in car definition blocks, each a\n"
         "// 32-bit count and the block's bytes. Not to be edited.\n"
         "#include <cstdint>\n\n"
         "extern const uint8_t* const CarDefinitionBlocks[18];\n"
         "extern const uint32_t BuiltInCheckWords[3];\n\nnamespace {\n";
  char line[64];
  // The data check's words of car types 0-2 under proof value 0: a program
  // whose blocks were changed no longer matches them.
  uint32_t checkWords[3] = {};
  BuildCrcTable();
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    CarDefinition d = MakeKitCarDefinition(type);
    std::vector<uint8_t> bytes = CarDefinitionBytes(d);
    // The fitted car must keep its built-in setups as they are.
    for (int s = 0; s < (int)d.setups.size(); ++s) {
      Car* car = BuildCar(d, s);
      CarSetup validated = d.setups[s].Setup;
      validated.Validate();
      if (!car || car->builtInSetups[s].Setup.Differs(d.setups[s].Setup) || validated.Differs(d.setups[s].Setup)) {
        *error = std::string("the built car changes a built-in setup of ") + CarCodes[type];
        delete car;
        FreeKitBodyObjects();
        return 0;
      }
      delete car;
    }
    uint32_t n = (uint32_t)bytes.size();
    if (type < 3) checkWords[type] = CarBlockProof(bytes.data(), n, 0);
    snprintf(line, sizeof line, "alignas(4) const uint8_t Block%d[] = {\n", type);
    out += line;
    uint8_t count[4] = {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), (uint8_t)(n >> 24)};
    std::vector<uint8_t> all(count, count + 4);
    all.insert(all.end(), bytes.begin(), bytes.end());
    for (size_t i = 0; i < all.size(); ++i) {
      snprintf(line, sizeof line, "%u,%s", all[i], (i % 24 == 23) ? "\n" : "");
      out += line;
    }
    out += "};\n";
  }
  out += "}  // namespace\n\nconst uint8_t* const CarDefinitionBlocks[18] = {\n";
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    snprintf(line, sizeof line, "    Block%d,\n", type);
    out += line;
  }
  out += "};\n\nconst uint32_t BuiltInCheckWords[3] = {";
  for (int w = 0; w < 3; ++w) {
    snprintf(line, sizeof line, "0x%08Xu%s", checkWords[w], w < 2 ? ", " : "};\n");
    out += line;
  }
  FreeKitBodyObjects();
  return WriteSourceIfChanged(path, out, error);
}
