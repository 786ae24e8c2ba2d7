#include "tools/datakit/datakit.h"

#include <filesystem>
#include <vector>

#include "core/cartables.h"
#include "core/datafile.h"
#include "tools/datakit/fontwriter.h"

int WriteHeaderOnlyFile(const std::string& path, const char* magic, int headerByte, int version) {
  DataFile file;
  if (!file.Create(nullptr, path.c_str(), magic, headerByte, version)) return 0;
  return file.Close();
}

int WriteDefaultData(const std::string& root, std::string* error) {
  namespace fs = std::filesystem;
  const std::string data = root + "/data";
  const char* folders[] = {"abc",  "drv",  "spr",      "knw",    "mpr",     "raf",  "smx",
                           "settings", "layout", "skins", "skins_x", "dds", "misc",  "language",
                           "veh",  "hmn",  "pic",      "wld",    "eng",     "snd",  "ogg",
                           "move", "lesson"};
  std::error_code ec;
  for (const char* folder : folders) {
    fs::create_directories(data + "/" + folder, ec);
    if (ec) {
      *error = "cannot create " + data + "/" + folder + ": " + ec.message();
      return 0;
    }
  }
  if (!WriteDefaultSkins(data + "/skins", error)) return 0;
  if (!WriteDefaultSounds(data, error)) return 0;
  if (!WriteDefaultMusic(data, error)) return 0;
  if (!WriteBodyModels(data + "/veh", error)) return 0;
  if (!WriteHelmetModel(data + "/hmn/helmet.qze", error)) return 0;
  if (!WriteDefaultFont(data + "/abc/abc.abc", error)) return 0;
  if (!WriteDefaultPictures(data + "/pic", error)) return 0;

  // Content that later work writes in full: for now each file holds the
  // common header of its kind, so the program's readers open it.
  struct Placeholder {
    std::string path;
    const char* magic;
    int version;
  };
  std::vector<Placeholder> placeholders = {
      {data + "/hmn/hmn.hmn", "QZHSYS", 250},
  };
  for (const Placeholder& p : placeholders) {
    if (!WriteHeaderOnlyFile(p.path, p.magic, 0, p.version)) {
      *error = "cannot write " + p.path;
      return 0;
    }
  }
  return 1;
}
