// Help pages and the wrapped-text page they read into.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/app.h"
#include "core/config.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "platform/files.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/helptext.h"
#include "ui/interfacecolours.h"
#include "ui/pages.h"
#include "ui/textpage.h"

namespace {

void WriteFile(const char* path, const std::string& text) {
  FILE* f = SysOpenFile(path, "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppGlobals();
    ResetButtonList();
    SetConfigDefaults();
    ResetTranslations();
    InitNamedColours();
    SetInterfaceColourDefaults();
    SysCreateFolder("data");
    SysCreateFolder("data\\language");
    owner.Init(nullptr, nullptr, Page::DefaultKey, nullptr, 1);
  }
  void TearDown() override { SetInputFocus(nullptr); }
  // One frame of the page's Buttons.
  void Step(HelpPage* page) {
    ClearButtons();
    page->Step(page);
  }
  int Count(int type) {
    int n = 0;
    for (int i = 0; i < ButtonList.Count; i++) n += ButtonList.Buttons[i].Type == type;
    return n;
  }
  TempFolder folder;
  Page owner;
};

TEST_F(HelpTest, TextPageWrapsAndEndsAtABackslash) {
  std::string words;
  while (words.size() < 100) words += "word ";
  words.resize(100);
  WriteFile("t.txt", "\r\n" + words + "\\second text\\");
  FILE* f = SysOpenFile("t.txt", "rb");
  TextPage page;
  EXPECT_EQ(page.Read(f, nullptr, 60), 1);
  ASSERT_EQ(page.LineCount(), 2);
  // The words that fit in 59 characters with the blank after them.
  EXPECT_EQ(std::string(page.Lines[0]), words.substr(0, 55));
  EXPECT_EQ(std::string(page.Lines[1]), words.substr(55));
  EXPECT_EQ(page.Read(f, "first", 60), 1);  // the next text, after a given first line
  EXPECT_STREQ(page.Lines[0], "first");
  EXPECT_STREQ(page.Lines[1], "second text");
  fclose(f);
  page.ClearFrom(1);
  EXPECT_EQ(page.LineCount(), 1);
  page.Clear();
  EXPECT_EQ(page.LineCount(), 0);

  // A word longer than the line breaks where it is; 25 lines fill 20.
  WriteFile("u.txt", std::string(70, 'z'));
  f = SysOpenFile("u.txt", "rb");
  EXPECT_EQ(page.Read(f, nullptr, 60), 1);
  EXPECT_EQ(std::string(page.Lines[0]), std::string(59, 'z'));
  EXPECT_EQ(std::string(page.Lines[1]), std::string(11, 'z'));
  fclose(f);
  std::string many;
  for (int i = 0; i < 25; i++) many += "line " + std::to_string(i) + "\n";
  WriteFile("v.txt", many);
  f = SysOpenFile("v.txt", "rb");
  EXPECT_EQ(page.Read(f, nullptr, 128), 0);
  EXPECT_EQ(page.LineCount(), 20);
  EXPECT_STREQ(page.Lines[19], "line 19");
  fclose(f);
}

TEST_F(HelpTest, PagesFromTheLanguageFileAndTheEnglishOne) {
  std::string many;
  for (int i = 0; i < 25; i++) many += "line " + std::to_string(i) + "\n";
  WriteFile("data\\language\\help.txt",
            "\\abcd\nlonger key\n\\abc\nshort key\n\\both\nEnglish both\n\\long\n" + many + "\\end\n");
  WriteFile("data\\language\\help_Deutsch.txt", "\\both\nDeutsch beide\n");

  // A key in neither file: the title and OK only.
  HelpPage* page = OpenHelpText(&owner, "Nothing", "missing", 0);
  EXPECT_EQ(InputFocus, page);
  Step(page);
  EXPECT_EQ(page->Text.LineCount(), 0);
  EXPECT_EQ(ButtonList.Count, 2);
  EXPECT_STREQ(ButtonList.Buttons[0].Text.Text(), "Nothing");
  EXPECT_STREQ(ButtonList.Buttons[1].Text.Text(), "OK");
  // Enter closes it; the next step frees it.
  int32_t enter = 13;
  page->OnInput(page, PAGE_EVENT_KEY, &enter);
  EXPECT_EQ(InputFocus, &owner);
  EXPECT_EQ(page->Step(page), nullptr);

  // The first section starting with the key's letters, a longer key too.
  page = OpenHelpText(&owner, "Prefix", "abc", 0);
  EXPECT_STREQ(page->Text.Lines[0], "d");
  EXPECT_STREQ(page->Text.Lines[1], "longer key");
  page->Close();
  page->Step(page);

  // 25 lines show 20.
  page = OpenHelpText(&owner, "Long", "long", 0);
  Step(page);
  EXPECT_EQ(page->Text.LineCount(), 20);
  EXPECT_EQ(Count(BT_LABEL), 20);
  page->Close();
  page->Step(page);

  // The language's file first; a key it lacks from the English file.
  snprintf(Config.translation, sizeof Config.translation, "%s", "Deutsch");
  page = OpenHelpText(&owner, "Both", "both", 0);
  EXPECT_STREQ(page->Text.Lines[0], "Deutsch beide");
  page->Close();
  page->Step(page);
  page = OpenHelpText(&owner, "Short", "abc", 0);
  EXPECT_STREQ(page->Text.Lines[1], "longer key");

  page->Close();
  page->Step(page);

  // Keep-open: no OK, keys do nothing.
  page = OpenHelpText(&owner, "Kept", "both", 1);
  Step(page);
  EXPECT_EQ(ButtonList.Count, 2);  // the title and the one line
  page->OnInput(page, PAGE_EVENT_KEY, &enter);
  EXPECT_EQ(page->IsOpen, 1);
  page->Close();
  page->Step(page);
}

TEST_F(HelpTest, TheKitsHelpFileHasEachSection) {
  std::string error;
  ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  for (const char* key : {"about_k2", "first_tips", "use_master", "con_wind", "meet_room", "ip_name", "host_nm",
                          "host_ip", "host_port", "host_pw", "game_nm", "game_pw", "admin_pass", "game_ip",
                          "game_port", "modem_type", "upload_bw", "max_guests", "max_cars", "guest_cars",
                          "host_cars", "max_packs", "ded_host", "master_help"}) {
    HelpPage* page = OpenHelpText(&owner, key, key, 0);
    EXPECT_GT(page->Text.LineCount(), 0) << key;
    for (int i = 0; i < page->Text.LineCount(); i++) EXPECT_EQ(strchr(page->Text.Lines[i], '\\'), nullptr);
    page->Close();
    page->Step(page);
  }
}

}  // namespace
