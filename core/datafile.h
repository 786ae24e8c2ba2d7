// The binary data-file stream. Every binary file of the program starts with a
// six-character magic, one byte of the kind's own and a version byte; all
// later values are little-endian. A stream reads a file, a whole file copied
// into memory (the usual case), or a block in memory; or it writes a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Page;

enum DataFileMode {
  DF_FILE = 0,        // reads or writes an open file
  DF_MEMORY = 1,      // reads a block in memory it does not own
  DF_OWNED_COPY = 3,  // reads its own copy of a file's body
};

struct DataFile {
  int mode = DF_FILE;
  FILE* file = nullptr;              // the open file (mode 0)
  bool open = false;                 // the stream is open (every mode)
  const uint8_t* readPos = nullptr;  // modes 1 and 3
  const uint8_t* readEnd = nullptr;  // end of the readable memory; null: unbounded block
  uint8_t* owned = nullptr;          // mode 3's copy of the file body
  bool overran = false;              // a read went past the end of the data
  // Why the last Open or Create refused (a text number of Texts), -1 when it
  // did not; for callers without a page that report on their own.
  int failText = -1;

  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile() { Close(); }

  bool IsOpen() const { return open; }

  // Opens path for reading and checks its header. Failures close the stream
  // and show "Could not open file :", "File failed header check :" or "File
  // was created by a later version :" with the path on the page (none: not
  // shown). keepOpen keeps reading the file itself; otherwise the body is
  // read into memory at once. Returns 1 when open.
  int Open(Page* page, const char* path, const char* magic, int* headerByte, int* version,
           int highestVersion, int keepOpen = 0);
  // Reads over a block that starts with the 8-byte header; the magic is not
  // compared. size bounds the reads (0: the caller vouches for the block).
  int OpenMemory(const void* block, int* headerByte, int* version, size_t size = 0);
  // Creates path and writes the header. "Id length not 6" for a magic of any
  // other length; "Could not create file :" and the path when it fails.
  int Create(Page* page, const char* path, const char* magic, int headerByte, int version);
  // Closes the file or frees the copy. For a written file, 0 when the data
  // could not all be written.
  int Close();

  int ReadByte();
  int ReadWord();
  int32_t ReadInt();
  float ReadFloat();
  void ReadText(char* destination, int n);
  void ReadBytes(void* destination, int n);
  uint32_t ReadUInt() { return (uint32_t)ReadInt(); }
  // Bytes left to read (-1 when unknown: an unbounded block, a file that
  // cannot be measured).
  long Remaining() const;

  void WriteByte(int value);
  void WriteWord(int value);
  void WriteInt(int32_t value);
  void WriteFloat(float value);
  void WriteBytes(const void* buffer, int n);
  void WriteText(const char* text, int n);
  void WriteTerminatedText(const char* text, int n);
  void WriteTextNoColours(const char* text, int n);
  void WritePadding(int n);
  // A written file's position: where the next byte goes (-1 when not
  // writing a file), and a move back over bytes already written so they can
  // be written again. Seek returns 1 when moved.
  long Tell() const;
  int Seek(long offset);

 private:
  bool writeFailed = false;
  bool TakeBytes(void* out, size_t n);
};

uint32_t GetFileMinutes(const char* path);
int FileExists(const char* path);
// The file's size in bytes, 0 when it cannot be opened.
uint32_t FileSize(const char* path);
// Moves a file of the working folder to data\<folder>\<name>, replacing one
// already there. 1 when moved.
int MoveIntoDataFolder(const char* fileName, const char* folder);
