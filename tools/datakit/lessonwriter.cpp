/*
 * Writes lesson data field by field; the order and width of the writes are the format itself. Both
 * functions return 0 when the file cannot be created and otherwise pass on what Close reports,
 * since the individual writes are not checked.
 */
#include "tools/datakit/lessonwriter.h"

#include "core/datafile.h"

int WriteLessonList(const std::string& path, const std::vector<LessonListEntry>& entries) {
  DataFile f;
  if (!f.Create(nullptr, path.c_str(), LESSON_LIST_MAGIC, 0, LESSON_LIST_VERSION)) return 0;
  f.WriteInt((int32_t)entries.size());
  for (const LessonListEntry& e : entries) {
    f.WriteTerminatedText(e.name, LESSON_NAME_BYTES);
    f.WriteByte(e.difficulty);
    f.WriteByte(e.kept);
    f.WriteWord(0);
  }
  return f.Close();
}

int WriteLessonFile(const std::string& path, const LessonRecord& r, int version) {
  DataFile f;
  if (!f.Create(nullptr, path.c_str(), LESSON_MAGIC, 0, version)) return 0;
  f.WriteByte(r.type);
  f.WriteByte(r.config);
  f.WriteByte(r.minimumPitStop);
  f.WriteByte(r.count);
  f.WriteInt((int32_t)r.proTime);
  f.WriteInt((int32_t)r.quickTime);
  f.WriteInt((int32_t)r.okTime);
  // Version 0 goes straight from okTime to carName; the picture name at the end needs version 3.
  if (version >= 1) {
    f.WriteInt((int32_t)r.stopLimit);
    f.WriteFloat(r.leastSpeed);
  }
  f.WriteTerminatedText(r.carName, 32);
  f.WriteTerminatedText(r.trackName, 32);
  f.WriteTerminatedText(r.layoutName, 32);
  if (version >= 3) f.WriteTerminatedText(r.pictureName, LESSON_PICTURE_BYTES);
  return f.Close();
}
