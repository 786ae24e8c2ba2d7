/*
 * Drives DataFile through real files in a temporary folder: files are written, opened, read back
 * value by value and compared byte for byte. The cases rest on one layout, a six-character magic,
 * a header byte and a version byte, with the body starting at offset 8. Refusals are followed to
 * the message box request and to deb.log, and the free file functions are tried on the same
 * folder.
 */
#include "core/datafile.h"

#include <gtest/gtest.h>

#include "core/config.h"

#include <cstring>

#include "core/texts.h"
#include "core/messagebox.h"
#include "tools/testing/testutil.h"

namespace {

// A box's owner is only recorded with the request: any address stands for
// the page here.
int OwnerStandIn;
Page* const BoxOwner = reinterpret_cast<Page*>(&OwnerStandIn);

class DataFileTest : public ::testing::Test {
 protected:
  // The folder member is constructed before SetUp runs, so what it prepares is in place when the
  // relative path is created.
  void SetUp() override {
    ResetTranslations();
    std::filesystem::create_directories("data/misc");
  }
  TempFolder folder;
};

// Builds the eight header bytes. The magic must have at least six characters, because six are
// copied without looking for a terminator; both numbers are cut to one byte.
std::vector<unsigned char> Header(const char* magic, int headerByte, int version) {
  std::vector<unsigned char> bytes(magic, magic + 6);
  bytes.push_back((unsigned char)headerByte);
  bytes.push_back((unsigned char)version);
  return bytes;
}

// The header checks refuse, close the stream and name the path.
TEST_F(DataFileTest, HeaderChecksRefuseWithTheirMessage) {
  Config.logMessages = 1;  // its message lines reach deb.log
  // Version 200 lies above 127, so the limit of 199 also proves that the byte is read unsigned:
  // taken as signed it would be -56 and pass.
  WriteWholeFile("data/misc/a.bin", Header("QZTEST", 0, 200));
  struct Case {
    const char* path;
    const char* magic;
    int highest;
    const char* message;
  } cases[] = {
      {"data\\misc\\a.bin", "QZTESX", 250, "File failed header check : data\\misc\\a.bin"},
      {"data\\misc\\a.bin", "QZTEST", 199, "File was created by a later version : data\\misc\\a.bin"},
      {"data\\misc\\none.bin", "QZTEST", 250, "Could not open file : data\\misc\\none.bin"},
  };
  for (const Case& c : cases) {
    // The log and any waiting box request are cleared for each case, otherwise a message left by
    // the case before could satisfy the checks below.
    std::filesystem::remove("deb.log");
    TakeMessageBoxRequest(nullptr);
    DataFile file;
    int headerByte = -5, version = -5;
    EXPECT_EQ(file.Open(BoxOwner, c.path, c.magic, &headerByte, &version, c.highest), 0) << c.message;
    EXPECT_FALSE(file.IsOpen());
    MessageBoxRequest box;
    ASSERT_TRUE(TakeMessageBoxRequest(&box)) << c.message;
    EXPECT_EQ(box.page, BoxOwner);
    EXPECT_STREQ(box.text, c.message);
    EXPECT_NE(ReadTextFile("deb.log").find(c.message), std::string::npos) << c.message;
  }
  // The highest accepted version itself opens.
  DataFile file;
  int headerByte = 0, version = 0;
  // The path differs from the file on disk in letter case and in its slashes, and must still find
  // it.
  EXPECT_EQ(file.Open(nullptr, "DATA\\Misc\\A.BIN", "QZTEST", &headerByte, &version, 200), 1);
  EXPECT_EQ(version, 200);
}

TEST_F(DataFileTest, TypedValuesRoundTripThroughFileAndMemory) {
  {
    DataFile out;
    ASSERT_EQ(out.Create(nullptr, "data\\misc\\t.bin", "QZTEST", 7, 33), 1);
    // Only the low byte is stored, so 0x1FF comes back as 0xFF. It reads as 255 and not as -1,
    // which keeps it apart from the end-of-data result.
    out.WriteByte(0x1FF);
    out.WriteWord(-2);
    out.WriteInt(-123456789);
    out.WriteFloat(-1.5f);
    out.WriteText("abc", 6);
    out.WriteBytes("\x01\x02", 2);
    EXPECT_EQ(out.Close(), 1);
  }
  auto bytes = ReadWholeFile("data/misc/t.bin");
  ASSERT_EQ(bytes.size(), 8u + 1 + 2 + 4 + 4 + 6 + 2);
  // Passes 0 and 1 go through Open with that keepOpen value, and pass 2 reads the same bytes from
  // memory. The three must give identical values.
  for (int keepOpen = 0; keepOpen <= 2; ++keepOpen) {
    DataFile in;
    int headerByte = 0, version = 0;
    if (keepOpen < 2) {
      ASSERT_EQ(in.Open(nullptr, "data\\misc\\t.bin", "QZTEST", &headerByte, &version, 250, keepOpen), 1);
    } else {
      ASSERT_EQ(in.OpenMemory(bytes.data(), &headerByte, &version, bytes.size()), 1);
    }
    EXPECT_EQ(headerByte, 7);
    EXPECT_EQ(version, 33);
    EXPECT_EQ(in.ReadByte(), 0xFF);
    EXPECT_EQ(in.ReadWord(), -2);
    EXPECT_EQ(in.ReadInt(), -123456789);
    EXPECT_EQ(in.ReadFloat(), -1.5f);
    char text[6];
    in.ReadText(text, 6);
    EXPECT_EQ(memcmp(text, "abc\0\0\0", 6), 0);
    unsigned char two[2];
    in.ReadBytes(two, 2);
    EXPECT_EQ(two[1], 2);
    // The reads above used up the 19 body bytes exactly, and reaching the end is not yet an
    // overrun; the flag is set by the next read.
    EXPECT_FALSE(in.overran);
    // Past the end: -1 from a byte read, all bits set from wider reads.
    EXPECT_EQ(in.ReadByte(), -1);
    // A stored word of -1 reads the same as this failure, so only overran tells the two apart.
    EXPECT_EQ(in.ReadWord(), -1);
    EXPECT_EQ(in.ReadInt(), -1);
    EXPECT_TRUE(in.overran);
  }
}

TEST_F(DataFileTest, ShortAndHeaderOnlyFiles) {
  WriteWholeFile("data/misc/h.bin", Header("QZTEST", 0, 1));
  DataFile in;
  int headerByte, version;
  ASSERT_EQ(in.Open(nullptr, "data\\misc\\h.bin", "QZTEST", &headerByte, &version, 250), 1);
  EXPECT_EQ(in.mode, DF_OWNED_COPY);
  // Remaining counts body bytes only; the eight header bytes are already behind the read position.
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_EQ(in.ReadByte(), -1);
  EXPECT_TRUE(in.overran);
  in.Close();

  // Shorter than the header, even with the right magic: refused.
  WriteWholeFile("data/misc/s.bin", {'Q', 'Z', 'T', 'E', 'S', 'T', 0});
  EXPECT_EQ(in.Open(nullptr, "data\\misc\\s.bin", "QZTEST", &headerByte, &version, 250), 0);

  // A body shorter than the reads asked of it.
  auto bytes = Header("QZTEST", 0, 1);
  bytes.push_back(0x34);
  bytes.push_back(0x12);
  bytes.push_back(0x99);
  WriteWholeFile("data/misc/b.bin", bytes);
  ASSERT_EQ(in.Open(nullptr, "data\\misc\\b.bin", "QZTEST", &headerByte, &version, 250), 1);
  // Words are stored low byte first: 0x34, 0x12 gives 0x1234.
  EXPECT_EQ(in.ReadWord(), 0x1234);
  // One byte is left where four are asked for. The result is -1 as a whole, not a value built
  // partly from 0x99, and the odd byte is used up, so Remaining drops to 0.
  EXPECT_EQ(in.ReadInt(), -1);
  EXPECT_TRUE(in.overran);
  EXPECT_EQ(in.Remaining(), 0);
}

TEST_F(DataFileTest, TextFieldsAndPaddingKeepTheirBytes) {
  {
    DataFile out;
    ASSERT_EQ(out.Create(nullptr, "data\\misc\\x.bin", "QZTEST", 0, 1), 1);
    out.WriteText("abc", 6);
    out.WriteText("abcdefgh", 6);
    out.WriteTerminatedText("abcdef", 6);
    // The colour code has to go before the field is measured: "^1ab^9c" has seven characters, but
    // "ab^9c" has five and fits with its zero. Cutting to six first would lose the c.
    out.WriteTextNoColours("^1ab^9c", 6);
    out.WritePadding(7);
    out.WritePadding(3);
    out.Close();
  }
  auto bytes = ReadWholeFile("data/misc/x.bin");
  std::vector<unsigned char> body(bytes.begin() + 8, bytes.end());
  std::vector<unsigned char> expected = {
      'a', 'b', 'c', 0, 0, 0,                  // text and zeros
      'a', 'b', 'c', 'd', 'e', 'f',            // a full field keeps no terminator
      'a', 'b', 'c', 'd', 'e', 0,              // always terminated
      'a', 'b', '^', '9', 'c', 0,              // ^1 dropped, ^9 kept
      0, 0, 0, 0};                              // one zero word for 7, none for 3
  EXPECT_EQ(body, expected);
}

TEST_F(DataFileTest, CreateRefusesAMagicThatIsNotSixCharacters) {
  Config.logMessages = 1;  // its message lines reach deb.log
  for (const char* magic : {"QZTES", "QZTESTS", ""}) {
    DataFile out;
    EXPECT_EQ(out.Create(BoxOwner, "data\\misc\\m.bin", magic, 0, 1), 0);
    EXPECT_FALSE(out.IsOpen());
  }
  // The length of the magic has to be checked before the file is created, so a refused call leaves
  // nothing on disk.
  EXPECT_FALSE(std::filesystem::exists("data/misc/m.bin"));
  EXPECT_NE(ReadTextFile("deb.log").find("Id length not 6"), std::string::npos);
}

TEST_F(DataFileTest, FileUtilities) {
  WriteWholeFile("data/misc/u.bin", {1, 2, 3});
  EXPECT_EQ(FileExists("data\\MISC\\U.bin"), 1);
  EXPECT_EQ(FileExists("data\\misc\\v.bin"), 0);
  EXPECT_EQ(FileSize("data\\MISC\\U.bin"), 3u);
  // A missing file and an empty one both give 0; FileExists is what separates them.
  EXPECT_EQ(FileSize("data\\misc\\v.bin"), 0u);
  WriteWholeFile("data/misc/empty.bin", {});
  EXPECT_EQ(FileSize("data\\misc\\empty.bin"), 0u);
  // 200000000 minutes are about 380 years, so the bound falls in 1981 for a count that starts in
  // 1601.
  EXPECT_GT(GetFileMinutes("data\\misc\\u.bin"), 200000000u);  // after 1981
  EXPECT_EQ(GetFileMinutes("data\\misc\\*.bin"), GetFileMinutes("data\\misc\\u.bin"));
  EXPECT_EQ(GetFileMinutes("data\\misc\\*.none"), 0u);

  std::filesystem::create_directories("data/language");
  WriteWholeFile("Deutsch.txt", {'n', 'e', 'w'});
  WriteWholeFile("data/language/Deutsch.txt", {'o', 'l', 'd'});
  // The file already in the language folder is replaced. The second call below returns 0 because
  // the first one took the source away.
  EXPECT_EQ(MoveIntoDataFolder("Deutsch.txt", "language"), 1);
  EXPECT_FALSE(std::filesystem::exists("Deutsch.txt"));
  EXPECT_EQ(ReadTextFile("data/language/Deutsch.txt"), "new");
  EXPECT_EQ(MoveIntoDataFolder("Deutsch.txt", "language"), 0);
}

}  // namespace
