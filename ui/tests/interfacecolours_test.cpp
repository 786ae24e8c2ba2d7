// Interface colours: reading the free-text file, the written bytes, and the
// file a running program leaves behind.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"
#include "ui/interfacecolours.h"

namespace {

// Exercises interface_cfg.txt both ways: the text is read into the global InterfaceColours record
// and its two packed alpha words, then written out again in a fixed order and number format. Three
// tests call the read and write functions directly inside a temporary folder, and the last runs
// the real program twice and looks at the file it leaves. The record outlives a test, so each
// in-process test reads before it checks or writes. File names there are relative, which is why
// the TempFolder is made first.
const char* const DEFAULT_FILE =
    "Big Opacity 0.30\n"
    "Big Col 5 0 0\n"
    "Button Opacity 0.40\n"
    "Button Col 200 200 200\n"
    "Title Grey 218 255 87\n"
    "Big Text 186 200 204\n"
    "Text Unselected 0 0 0\n"
    "Text Selected 255 255 255\n"
    "Text Unavailable 140 140 136\n"
    "Text String 48 166 236\n"
    "Button Green 117 179 77\n"
    "Button Red 210 98 32\n"
    "Button Alt 180 180 30\n";

void Write(const std::string& text) {
  WriteWholeFile("interface_cfg.txt", std::vector<unsigned char>(text.begin(), text.end()));
}

// A colour that was read must also have zero flags; matching components alone are not enough.
bool Is(const Colour& c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b && c.flags == 0; }

TEST(InterfaceColours, MissingFileGivesTheDefaultsAndWritingGivesTheirBytes) {
  TempFolder folder;
  // Differs from the default, so the 0.3 found afterwards shows that reading resets the record
  // even with no file.
  InterfaceColours.BigOpacity = 0.9f;
  ReadInterfaceColours();
  EXPECT_FLOAT_EQ(InterfaceColours.BigOpacity, 0.3f);
  EXPECT_TRUE(Is(InterfaceColours.ButtonAlt, 180, 180, 30));
  EXPECT_EQ(ButtonAlphaWord, 102u << 24);   // round(0.4 x 255)
  EXPECT_EQ(BigAlphaWord, 77u << 24);       // round(0.3 x 255)
  EXPECT_FALSE(std::filesystem::exists("deb.log"));   // no message
  ASSERT_EQ(WriteInterfaceColours(), 1);
  EXPECT_EQ(ReadTextFile("interface_cfg.txt"), DEFAULT_FILE);
  EXPECT_FALSE(std::filesystem::exists("interface_cfg.txt.tmp"));
}

TEST(InterfaceColours, KeysAnywhereLaterValuesWinAndOpacitiesClamp) {
  TempFolder folder;
  // Any order, one line; a repeated key takes the later value; 1.5 reads as
  // 1.0; a key without its blank at the end is not recognised.
  Write("Button Red 1 2 3 Big Opacity 1.5 Text Selected 9 8 7xxButton Red 4 5 6\n"
        "Button Opacity -2\nBig Col 300 -5 7\nButton Alt");
  ReadInterfaceColours();
  // The second "Button Red" follows "xx" with no blank before it, yet still replaces 1 2 3.
  EXPECT_TRUE(Is(InterfaceColours.ButtonRed, 4, 5, 6));
  EXPECT_TRUE(Is(InterfaceColours.TextSelected, 9, 8, 7));
  EXPECT_FLOAT_EQ(InterfaceColours.BigOpacity, 1.0f);
  EXPECT_FLOAT_EQ(InterfaceColours.ButtonOpacity, 0.0f);
  EXPECT_TRUE(Is(InterfaceColours.BigCol, 255, 0, 7));   // components held to 0..255
  EXPECT_TRUE(Is(InterfaceColours.ButtonAlt, 180, 180, 30));
  // Packed from the clamped value: 1.0 x 255 fills the top byte, where 1.5 x 255 would not fit.
  EXPECT_EQ(BigAlphaWord, 0xFF000000u);
  EXPECT_EQ(ButtonAlphaWord, 0u);
  ASSERT_EQ(WriteInterfaceColours(), 1);
  // Searching backwards from position 0 can match only at the start, so this compares the first
  // three lines and shows that clamped values are what gets written.
  EXPECT_EQ(ReadTextFile("interface_cfg.txt").rfind("Big Opacity 1.00\nBig Col 255 0 7\nButton Opacity 0.00\n", 0), 0u);
}

TEST(InterfaceColours, WritingIntoAFolderThatCannotTakeTheFileFails) {
  TempFolder folder;
  std::filesystem::create_directory("interface_cfg.txt.tmp");   // the temporary cannot be made
  ReadInterfaceColours();
  EXPECT_EQ(WriteInterfaceColours(), 0);
  EXPECT_FALSE(std::filesystem::exists("interface_cfg.txt"));
}

TEST(InterfaceColours, TheProgramWritesThemBackOnExit) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  {
    ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"});
    ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
    zvr.Signal(SIGTERM);
    // Exit code 0 means the signal led to an orderly end, and waiting for it ensures the file is
    // complete before it is read.
    EXPECT_EQ(zvr.Wait(), 0);
  }
  EXPECT_EQ(ReadTextFile(folder.path() + "/interface_cfg.txt"), DEFAULT_FILE);

  // Only one key is given: the second run must clamp it to 1.00 and fill in the other lines from
  // the defaults.
  std::string changed = "Big Opacity 1.5\n";
  WriteWholeFile(folder.path() + "/interface_cfg.txt", std::vector<unsigned char>(changed.begin(), changed.end()));
  std::filesystem::remove(folder.path() + "/deb.log");   // the second run's log is waited for
  {
    ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"});
    ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
    zvr.Signal(SIGTERM);
    EXPECT_EQ(zvr.Wait(), 0);
  }
  std::string text = ReadTextFile(folder.path() + "/interface_cfg.txt");
  EXPECT_EQ(text.rfind("Big Opacity 1.00\nBig Col 5 0 0\n", 0), 0u) << text;
}

}  // namespace
