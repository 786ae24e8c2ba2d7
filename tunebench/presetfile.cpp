/*
 * Turns a preset into lines of text and back. The writer builds the whole text in memory before it
 * opens a file; the reader loads the file, splits it into lines and then picks them by position.
 * Both depend on the same fixed line order, and the reader compares neither the header nor the
 * class name.
 */
#include "tunebench/presetfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tunebench/boxnumber.h"

const char PRESET_HEADER[] = "Garagio K2, ZVR K2 0.5P";
const char PRESET_NO_COMMENT[] = "Preset Comments:";

namespace {

// A preset is a few hundred bytes; anything far larger is not one.
constexpr long PRESET_MAX_BYTES = 1 << 20;

// Line breaks inside a text would shift every later line of the file.
std::string OneLine(const std::string& text) {
  // Each break character becomes one space, so a CR LF pair inside a text leaves two.
  std::string out = text;
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

int WritePresetFile(const std::string& path, int classNumber, const std::string& className,
                    const std::string boxes[FIELD_COUNT], const std::string& comment,
                    std::string* error) {
  std::string text;
  auto line = [&](const std::string& s) { text += OneLine(s) + "\r\n"; };
  line(PRESET_HEADER);
  line(std::to_string(classNumber));
  line(className);
  line("");
  for (int k = 0; k < FIELD_COUNT; ++k) line(boxes[k]);
  if (comment != PRESET_NO_COMMENT) line(comment);

  std::string temporary = path + ".tmp~";
  FILE* f = fopen(temporary.c_str(), "wb");
  if (!f) {
    *error = "cannot create " + temporary + ": " + strerror(errno);
    return 0;
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the expression so that the file is closed even after a short write; its
  // result counts because buffered bytes may fail only here.
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + strerror(errno);
    remove(temporary.c_str());
    return 0;
  }
  return 1;
}

PresetReadResult ReadPresetFile(const std::string& path, Preset* out) {
  *out = Preset();
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return PRESET_CANNOT_OPEN;
  std::string bytes;
  char buffer[4096];
  size_t n;
  // Ends soon after the limit is passed, with at most one buffer beyond it in memory, so a huge
  // file is not loaded whole.
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && (long)bytes.size() <= PRESET_MAX_BYTES)
    bytes.append(buffer, n);
  bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) return PRESET_CANNOT_OPEN;
  if ((long)bytes.size() > PRESET_MAX_BYTES) return PRESET_NO_CLASS;

  // A line ends at LF (a CR before it belongs to the ending); a last line
  // without an ending counts when it holds anything.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t lf = bytes.find('\n', at);
    size_t stop = lf == std::string::npos ? bytes.size() : lf;
    std::string l = bytes.substr(at, stop - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    at = lf == std::string::npos ? bytes.size() : lf + 1;
  }

  if (lines.size() < 2 || !ParseWholeNumber(lines[1], &out->classNumber)) {
    out->classNumber = -1;
    return PRESET_NO_CLASS;
  }
  if (lines.size() < 4 + FIELD_COUNT) return PRESET_SHORT;
  // Indices count from 0: lines[4] is box 0, lines[15] is box 11, and lines[16], when present, is
  // the comment.
  for (int k = 0; k < FIELD_COUNT; ++k) out->boxes[k] = lines[4 + (size_t)k];
  if (lines.size() > 4 + FIELD_COUNT) {
    // An empty line here still sets hasComment, which tells an empty comment from none.
    out->hasComment = true;
    out->comment = lines[4 + FIELD_COUNT];
  }
  return PRESET_OK;
}
