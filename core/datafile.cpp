/*
 * Reads and writes binary files behind an 8-byte header: six bytes of magic, a kind byte and a
 * version byte. Open, OpenMemory or Create sets the mode, and Close returns the stream to its idle
 * state so that it can be used again. The Read methods all draw on TakeBytes and the Write methods
 * all end in WriteBytes, so an overrun or a failed write is noted in one place. Both flags stay
 * set while the stream is open, so a caller can handle a whole record and check once at the end.
 */
#include "core/datafile.h"

#include <cstdlib>
#include <cstring>

#include "core/texts.h"
#include "platform/files.h"
#include "core/messagebox.h"

namespace {

// Stores the text number even without a page, so a silent caller can still find the reason in
// failText.
void Report(DataFile* stream, Page* page, int text, const char* path) {
  stream->failText = text;
  if (page) ShowMessageBox2(page, Texts[text], path);
}

}  // namespace

int DataFile::Open(Page* page, const char* path, const char* magic, int* headerByte, int* version,
                   int highestVersion, int keepOpen) {
  Close();
  failText = -1;
  FILE* f = SysOpenFile(path, "rb");
  if (!f) {
    Report(this, page, TX_3A_CNOCOLON, path);
    return 0;
  }
  uint8_t header[8];
  size_t got = fread(header, 1, 8, f);
  // A file shorter than its header fails the header check: its magic cannot
  // be whole, and nothing past its end is read.
  bool magicOk = got >= 6 && memcmp(header, magic, 6) == 0;
  if (!magicOk || got < 8) {
    fclose(f);
    Report(this, page, TX_3A_FILENOHC, path);
    return 0;
  }
  // Older versions pass, and the caller gets the number to adapt its reading: with highestVersion
  // 3, a file of version 2 opens and one of version 4 is refused.
  if (header[7] > highestVersion) {
    fclose(f);
    Report(this, page, TX_3A_LATERVFL, path);
    return 0;
  }
  if (headerByte) *headerByte = header[6];
  if (version) *version = header[7];
  overran = false;
  writeFailed = false;
  // The header read has left the file at offset 8, so the first read of the caller takes the first
  // body byte.
  if (keepOpen) {
    mode = DF_FILE;
    file = f;
    open = true;
    return 1;
  }
  // Measure and copy the body; the file closes at once.
  long body = 0;
  if (fseek(f, 0, SEEK_END) == 0) body = ftell(f) - 8;
  if (body < 0) body = 0;
  // The extra byte keeps the request above zero for an empty body, as malloc(0) may return null
  // and would look like a failure here.
  owned = (uint8_t*)malloc((size_t)body + 1);
  if (!owned || fseek(f, 8, SEEK_SET) != 0 || (body > 0 && fread(owned, 1, (size_t)body, f) != (size_t)body)) {
    free(owned);
    owned = nullptr;
    fclose(f);
    Report(this, page, TX_3A_CNOCOLON, path);
    return 0;
  }
  fclose(f);
  mode = DF_OWNED_COPY;
  readPos = owned;
  readEnd = owned + body;
  open = true;
  return 1;
}

int DataFile::OpenMemory(const void* block, int* headerByte, int* version, size_t size) {
  Close();
  // Sizes 1 to 7 cannot hold the header and are refused; 0 passes and leaves readEnd null, which
  // turns off the bounds check.
  if (!block || (size != 0 && size < 8)) return 0;
  mode = DF_MEMORY;
  // Skips the magic, so the two ReadByte calls below take bytes 6 and 7 and leave readPos on the
  // body. They need open to be set already.
  readPos = (const uint8_t*)block + 6;
  readEnd = size ? (const uint8_t*)block + size : nullptr;
  open = true;
  overran = false;
  int hb = ReadByte();
  int v = ReadByte();
  if (headerByte) *headerByte = hb;
  if (version) *version = v;
  return 1;
}

int DataFile::Create(Page* page, const char* path, const char* magic, int headerByte, int version) {
  Close();
  failText = -1;
  // Open compares six bytes and expects the body at offset 8, so a magic of another length would
  // shift everything after it.
  if (!magic || strlen(magic) != 6) {
    failText = TX_3A_WRNGFLTP;
    if (page) ShowMessageBox(page, Texts[TX_3A_WRNGFLTP]);
    return 0;
  }
  FILE* f = SysOpenFile(path, "wb");
  if (!f) {
    Report(this, page, TX_3A_NOCRTFIL, path);
    return 0;
  }
  mode = DF_FILE;
  file = f;
  open = true;
  overran = false;
  writeFailed = false;
  // A failed header write does not change the result of Create; it sets writeFailed and shows up
  // when Close returns 0.
  WriteBytes(magic, 6);
  WriteByte(headerByte);
  WriteByte(version);
  return 1;
}

int DataFile::Close() {
  int ok = 1;
  if (mode == DF_FILE && file) {
    if (writeFailed) ok = 0;
    // fclose writes out what is still buffered, so a full disk may show only here. overran and
    // failText are left as they are and can be read after closing.
    if (fclose(file) != 0) ok = 0;
  }
  if (owned) free(owned);
  file = nullptr;
  owned = nullptr;
  readPos = nullptr;
  readEnd = nullptr;
  open = false;
  mode = DF_FILE;
  return ok;
}

long DataFile::Remaining() const {
  if (mode == DF_FILE) {
    // A file read as it goes: its length less where the reading stands,
    // measured without reading.
    if (!open || !file) return -1;
    const long at = ftell(file);
    if (at < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = ftell(file);
    // Puts the position back where it was, so measuring does not disturb the next read.
    if (fseek(file, at, SEEK_SET) != 0 || end < at) return -1;
    return end - at;
  }
  if (!readEnd) return -1;
  return (long)(readEnd - readPos);
}

// Takes n bytes. Past the end nothing is read, the rest of out is set to all
// bits (the values a file read gives there) and the overrun is noted.
bool DataFile::TakeBytes(void* out, size_t n) {
  if (!open) {
    memset(out, 0xFF, n);
    overran = true;
    return false;
  }
  if (mode == DF_FILE) {
    size_t got = file ? fread(out, 1, n, file) : 0;
    if (got < n) {
      memset((uint8_t*)out + got, 0xFF, n - got);
      overran = true;
      return false;
    }
    return true;
  }
  // A value cut short is dropped whole here, while a file keeps the bytes it got: with 34 12 left,
  // ReadInt gives -1 from memory but 0xFFFF1234 from a file.
  if (readEnd && (size_t)(readEnd - readPos) < n) {
    memset(out, 0xFF, n);
    readPos = readEnd;
    overran = true;
    return false;
  }
  memcpy(out, readPos, n);
  readPos += n;
  return true;
}

int DataFile::ReadByte() {
  uint8_t b;
  // -1 marks the end, distinct from a stored 0xFF, which comes back as 255.
  if (!TakeBytes(&b, 1)) return -1;
  return b;
}

int DataFile::ReadWord() {
  uint8_t b[2];
  TakeBytes(b, 2);
  // The cast extends the sign, so FF FF gives -1, the same as a read past the end; only overran
  // tells them apart.
  return (int16_t)(uint16_t)(b[0] | (b[1] << 8));
}

int32_t DataFile::ReadInt() {
  uint8_t b[4];
  TakeBytes(b, 4);
  return (int32_t)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24));
}

float DataFile::ReadFloat() {
  uint32_t bits = (uint32_t)ReadInt();
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// Goes byte by byte, so a field cut short in memory keeps the characters that are there. No
// terminator is added; the field must hold its own.
void DataFile::ReadText(char* destination, int n) {
  for (int i = 0; i < n; ++i) {
    uint8_t b;
    TakeBytes(&b, 1);
    destination[i] = (char)b;
  }
}

void DataFile::ReadBytes(void* destination, int n) {
  if (n > 0) TakeBytes(destination, (size_t)n);
}

void DataFile::WriteBytes(const void* buffer, int n) {
  if (n <= 0) return;
  if (!open || mode != DF_FILE || !file || fwrite(buffer, 1, (size_t)n, file) != (size_t)n) writeFailed = true;
}

long DataFile::Tell() const {
  if (!open || mode != DF_FILE || !file) return -1;
  return ftell(file);
}

int DataFile::Seek(long offset) {
  // Offsets count from the start of the file, header included, so the body begins at 8.
  if (!open || mode != DF_FILE || !file || offset < 0 || fseek(file, offset, SEEK_SET) != 0) return 0;
  return 1;
}

void DataFile::WriteByte(int value) {
  uint8_t b = (uint8_t)value;
  WriteBytes(&b, 1);
}

void DataFile::WriteWord(int value) {
  uint8_t b[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
  WriteBytes(b, 2);
}

void DataFile::WriteInt(int32_t value) {
  uint32_t v = (uint32_t)value;
  uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  WriteBytes(b, 4);
}

void DataFile::WriteFloat(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  WriteInt((int32_t)bits);
}

void DataFile::WriteText(const char* text, int n) {
  if (n <= 0) return;
  char* field = (char*)calloc((size_t)n, 1);
  if (!field) { writeFailed = true; return; }
  // A text of n or more characters fills the field with no zero after it; a shorter one is padded
  // with zeros.
  size_t len = text ? strnlen(text, (size_t)n) : 0;
  memcpy(field, text, len);
  WriteBytes(field, n);
  free(field);
}

void DataFile::WriteTerminatedText(const char* text, int n) {
  if (n <= 0) return;
  char* field = (char*)calloc((size_t)n, 1);
  if (!field) { writeFailed = true; return; }
  // Keeps the last byte zero: with n 4, "abcd" is stored as "abc" and a zero.
  size_t len = text ? strnlen(text, (size_t)n - 1) : 0;
  memcpy(field, text, len);
  WriteBytes(field, n);
  free(field);
}

void DataFile::WriteTextNoColours(const char* text, int n) {
  if (n <= 0) return;
  char* field = (char*)calloc((size_t)n, 1);
  if (!field) { writeFailed = true; return; }
  int out = 0;
  for (const char* p = text; p && *p && out < n;) {
    // Drops a caret and the digit 0 to 8 after it, so "^1Ab^9" becomes "Ab^9". Dropped pairs take
    // no room in the field.
    if (p[0] == '^' && p[1] >= '0' && p[1] <= '8') {
      p += 2;
      continue;
    }
    field[out++] = *p++;
  }
  WriteBytes(field, n);
  free(field);
}

void DataFile::WritePadding(int n) {
  // Writes whole 4-byte zeros, so n counts in multiples of four: 10 gives 8 bytes.
  for (int i = 0; i < n / 4; ++i) WriteInt(0);
}

uint32_t GetFileMinutes(const char* path) { return SysFileMinutes(path); }

int FileExists(const char* path) {
  FILE* f = SysOpenFile(path, "rb");
  if (!f) return 0;
  fclose(f);
  return 1;
}

uint32_t FileSize(const char* path) {
  FILE* f = SysOpenFile(path, "rb");
  if (!f) return 0;
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  fclose(f);
  // An empty file gives 0 as well, so use FileExists to tell it from one that cannot be opened.
  return size < 0 ? 0 : (uint32_t)size;
}

int MoveIntoDataFolder(const char* fileName, const char* folder) {
  if (!FileExists(fileName)) return 0;
  char target[64];
  int n = snprintf(target, sizeof target, "data\\%s\\%s", folder, fileName);
  if (n < 0 || n >= (int)sizeof target) return 0;  // the target path is at most 63 characters
  // Clears the name for the rename; the result is not checked because there may be no earlier
  // file.
  SysDeleteFile(target);
  return SysRenameFile(fileName, target);
}
