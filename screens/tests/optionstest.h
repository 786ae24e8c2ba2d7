// The options screen as a user works it: the real window layer (SDL
// offscreen) with scripted clicks and drags, a main-loop frame between
// events, and the settings files read back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cardconfig.h"
#include "core/config.h"
#include "screens/options.h"
#include "screens/optionsroot.h"
#include "screens/tests/entrytest.h"

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The keys whose lines differ between two files written in one key order
// (each line "<key><value>"; the key is the text before the value's first
// digit, sign or bracket).
inline std::set<std::string> ChangedKeys(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                         const std::vector<std::string>& keys) {
  std::set<std::string> changed;
  EXPECT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    std::string key = a[i];
    for (const std::string& k : keys)
      if (a[i].rfind(k, 0) == 0) key = k;
    changed.insert(key);
  }
  return changed;
}

class OptionsTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    SetInterfaceColourDefaults();
    UpdateInterfaceAlphaWords();
    LoadCardConfig();
    // As start-up leaves it once the engine resolved it.
    CardConfig.useHaze = 0;
  }
  // Presses a second apart, so that none is a double click.
  void Click(float x, float y) {
    SysAdvanceFakeClock(1000);
    FrontEndTest::Click(x, y);
  }
  void TearDown() override {
    // Escape closes the top page each time, down to the root.
    for (int i = 0; i < 12 && RootPage; ++i) Key("Escape");
    FrontEndTest::TearDown();
  }

  // The options opened on a tab, as the main loop's root page.
  void OpenOn(int tab) {
    QuitRequested = 0;
    Config.options = tab;
    RootPage = OpenOptions(nullptr);
    Frame();
  }
  // The files as the defaults write them, then the options opened on a tab.
  void Begin(int tab) {
    Config.options = tab;
    before = WrittenNow();
    OpenOn(tab);
    ASSERT_NE(TabPage(), nullptr);
  }
  // After the page closed: the keys whose lines changed in each file are the
  // ones given, and the files read back write the same again.
  void ExpectRoundTrip(const std::set<std::string>& cfgKeys, const std::set<std::string>& cardKeys = {},
                       const std::set<std::string>& interfaceKeys = {}) {
    const Files closed{FileLines("cfg.txt"), FileLines("card_cfg.txt"), FileLines("interface_cfg.txt")};
    std::vector<std::string> all;
    for (auto* set : {&cfgKeys, &cardKeys, &interfaceKeys}) all.insert(all.end(), set->begin(), set->end());
    EXPECT_EQ(ChangedKeys(before.cfg, closed.cfg, all), cfgKeys);
    EXPECT_EQ(ChangedKeys(before.card, closed.card, all), cardKeys);
    EXPECT_EQ(ChangedKeys(before.interface, closed.interface, all), interfaceKeys);
    ReadSettingsAgain();
    const Files again = WrittenNow();
    EXPECT_EQ(again.cfg, closed.cfg);
    EXPECT_EQ(again.card, closed.card);
    EXPECT_EQ(again.interface, closed.interface);
  }
  Page* TabPage() { return RootPage ? RootPage->Child : nullptr; }

  // The Button whose text is the text, the n-th of them.
  const Button* Find(const char* text, int n = 0) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Text.pointer && (b.Type == BT_LABEL || b.Type == BT_TEXT || b.Type == BT_TEXT_ARG || b.Type == BT_BIG ||
                             b.Type == BT_FLOAT_LABEL || b.Type == BT_ANGLE_LABEL || b.Type == BT_TITLE) &&
          !strcmp(b.Text.Text(), text) && n-- == 0)
        return &b;
    }
    return nullptr;
  }
  // The k-th clickable Button added after the one with the text: a row's
  // controls after its label.
  const Button* Control(const char* label, int k = 0) {
    const Button* l = Find(label);
    if (!l) return nullptr;
    for (int i = (int)(l - ButtonList.Buttons) + 1; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Owner && k-- == 0) return &b;
    }
    return nullptr;
  }
  void ClickOn(const Button* b) {
    ASSERT_NE(b, nullptr);
    Click((b->X1 + b->X2) * 0.5f, (b->Y1 + b->Y2) * 0.5f);
  }
  void ClickText(const char* text, int n = 0) { ClickOn(Find(text, n)); }
  // A choice row's next choice after the current one.
  void ClickNextChoice(const char* label) {
    const Button* first = Control(label);
    ASSERT_NE(first, nullptr) << label;
    ASSERT_EQ(first->Type, BT_CHOICE) << label;
    int count = 0;
    while (first[count].Type == BT_CHOICE && first[count].Value.pointer == first->Value.pointer) ++count;
    ClickControl(label, (*first->Value.As<int>() + 1) % count);
  }
  void ClickControl(const char* label, int k = 0) {
    const Button* b = Control(label, k);
    ASSERT_NE(b, nullptr) << label << " " << k;
    ClickOn(b);
  }
  // Drags a slider from its middle almost to one end, towards the
  // side with more room.
  void Drag(const Button* b, bool right) {
    ASSERT_NE(b, nullptr);
    const float y = (b->Y1 + b->Y2) * 0.5f, x = (b->X1 + b->X2) * 0.5f;
    const float to = x + (right ? 0.45f : -0.45f) * (b->X2 - b->X1);
    SysAdvanceFakeClock(1000);
    SysScriptMouseButton(1, true, Px(x), Py(y));
    Frame();
    SysScriptMouseMove(Px(to), Py(y));
    Frame();
    SysScriptMouseButton(1, false, Px(to), Py(y));
    Frame();
    Frame();
  }
  void DragFloat(const char* label) {
    const Button* b = Control(label);
    ASSERT_NE(b, nullptr) << label;
    ASSERT_EQ(b->Type == BT_FLOAT_SLIDER || b->Type == BT_ANGLE_SLIDER, true) << label;
    const float v = *b->Value.As<float>();
    Drag(b, v < (b->Text.Float() + b->Arg1.Float()) * 0.5f);
  }
  // Colour row: the red, green or blue slider (1-3; 0 is the swatch).
  void DragByte(const char* label, int channel) {
    const Button* b = Control(label, channel);
    ASSERT_NE(b, nullptr) << label;
    ASSERT_EQ(b->Type, BT_BYTE_SLIDER) << label;
    Drag(b, *b->Value.As<uint8_t>() < 128);
  }
  // Closes the options with their OK button and lets the pages go.
  void CloseWithOk() {
    ClickOn(Find(Texts[TX_3A_CAPITLOK]));
    Frames(3);
    ASSERT_EQ(RootPage, nullptr);
    ASSERT_EQ(OptionsTabOpen, 0);
    // Without a root page the main loop asks to quit; the next opening starts afresh.
    QuitRequested = 0;
  }
  // What SaveAllSettings would write now.
  struct Files {
    std::vector<std::string> cfg, card, interface;
  };
  Files WrittenNow() {
    SaveAllSettings();
    return Files{FileLines("cfg.txt"), FileLines("card_cfg.txt"), FileLines("interface_cfg.txt")};
  }
  Files before;
  // The settings put back to their defaults and read from the files again.
  void ReadSettingsAgain() {
    SetConfigDefaults();
    LoadConfig();
    LoadCardConfig();
    ReadInterfaceColours();
  }
};
