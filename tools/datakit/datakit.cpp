/*
 * Builds the whole data folder by running the kit's writers in turn, each of which reports failure
 * through its result and a shared error text. A full rewrite, or a root that has no data folder,
 * is written in place. Otherwise the same writers fill a staging folder under the root, and only
 * files whose place is still free are moved across. The staging object must outlive the move, as
 * its destructor deletes whatever was left behind. Generated sources take a separate path that
 * compares texts before replacing.
 */
#include "tools/datakit/datakit.h"
#include "tools/datakit/worldwriter.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/cartables.h"
#include "core/datafile.h"
#include "tools/datakit/fontwriter.h"
#include "tools/datakit/humanwriter.h"
#include "tools/datakit/kitcars.h"
#include "tools/datakit/trackpictures.h"

int WriteHeaderOnlyFile(const std::string& path, const char* magic, int headerByte, int version) {
  DataFile file;
  if (!file.Create(nullptr, path.c_str(), magic, headerByte, version)) return 0;
  return file.Close();
}

namespace {

namespace fs = std::filesystem;

// Writes every file of the default data folder into <root>/data, replacing
// what is there.
int WriteEveryFile(const std::string& root, std::string* error) {
  const std::string data = root + "/data";
  const char* folders[] = {"abc",  "drv",  "spr",      "knw",    "mpr",     "raf",  "smx",
                           "settings", "layout", "skins", "skins_x", "dds", "misc",  "language",
                           "veh",  "hmn",  "pic",      "wld",    "eng",     "snd",  "ogg",
                           "move", "lesson"};
  std::error_code ec;
  for (const char* folder : folders) {
    // A folder that already exists is no error here, so a rewrite passes over the existing tree.
    fs::create_directories(data + "/" + folder, ec);
    if (ec) {
      *error = "cannot create " + data + "/" + folder + ": " + ec.message();
      return 0;
    }
  }
  // The first writer that fails ends the run with its own message in *error; what earlier writers
  // made stays on disk.
  if (!WriteDefaultSkins(data + "/skins", error)) return 0;
  if (!WriteDefaultSounds(data, error)) return 0;
  if (!WriteDefaultMusic(data, error)) return 0;
  if (!WriteBodyModels(data + "/veh", error)) return 0;
  if (!WriteHelmetModel(data + "/hmn/helmet.qze", error)) return 0;
  if (!WriteDefaultFont(data + "/abc/abc.abc", error)) return 0;
  if (!WriteDefaultFigures(data, FigureAnimationCodes(), error)) return 0;
  if (!WriteKitEngineFiles(data + "/eng", error)) return 0;
  if (!WriteDefaultPictures(data + "/pic", error)) return 0;
  if (!WriteTrackPictures(data + "/pic", error)) return 0;
  if (!WriteDefaultTracks(data, error)) return 0;
  if (!WriteHelpTexts(data + "/language/help.txt", error)) return 0;
  if (!WriteKitLessons(data, error)) return 0;

  return 1;
}

// A folder beside the data folder, on the same file system, that the kit
// writes into first; removed with everything left in it.
class StagingFolder {
 public:
  // mkdtemp puts the unique name into the pattern's own characters, so it needs a writable copy.
  // On failure path_ stays empty, which WriteDefaultData tests before writing.
  explicit StagingFolder(const std::string& root) {
    std::string pattern = root + "/.zvr-datakit.XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~StagingFolder() {
    // With an error code, a removal that fails does not throw out of the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Moves each file of the staged data folder whose place in the real one is
// free; a file (or anything else) already there stays as it is.
int MoveMissingFiles(const std::string& staged, const std::string& data, std::string* error) {
  std::error_code ec;
  // The walk reaches a folder before its contents, so the target folder exists by the time its
  // files are moved. An error in stepping ends the loop and is reported after it.
  for (fs::recursive_directory_iterator it(staged, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = fs::path(data) / fs::relative(it->path(), staged);
    if (it->is_directory()) {
      if (!fs::is_directory(target)) fs::create_directories(target, ec);
      if (ec) {
        *error = "cannot create " + target.string() + ": " + ec.message();
        return 0;
      }
      continue;
    }
    // The link itself is looked at, not what it points to, so even a dangling link counts as
    // present. The test must come before the rename, which would replace an existing file.
    if (fs::exists(fs::symlink_status(target))) continue;
    fs::rename(it->path(), target, ec);
    if (ec) {
      *error = "cannot write " + target.string() + ": " + ec.message();
      return 0;
    }
  }
  if (ec) {
    *error = "cannot read " + staged + ": " + ec.message();
    return 0;
  }
  return 1;
}

}  // namespace

int WriteDefaultData(const std::string& root, std::string* error, DataKitMode mode) {
  const std::string data = root + "/data";
  // A folder without a data folder yet is written straight away.
  if (mode == KIT_REWRITE_ALL || !fs::exists(fs::symlink_status(data))) return WriteEveryFile(root, error);
  StagingFolder staging(root);
  if (staging.path().empty()) {
    *error = "cannot create a folder in " + root;
    return 0;
  }
  if (!WriteEveryFile(staging.path(), error)) return 0;
  // WriteEveryFile adds "/data" to the root it is given, so the staged tree starts one level down.
  return MoveMissingFiles(staging.path() + "/data", data, error);
}

int WriteSourceIfChanged(const std::string& path, const std::string& text, std::string* error) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary);
    file << text;
    if (!file) {
      *error = "cannot write " + temporary;
      return 0;
    }
  }
  std::ifstream old(path, std::ios::binary);
  std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  // Testing the stream tells a missing file from an empty one: with an empty text both compare
  // equal, but the missing file still has to be created.
  if (old && previous == text) {
    std::remove(temporary.c_str());
    return 1;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path;
    return 0;
  }
  return 1;
}
