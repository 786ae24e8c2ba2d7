/*
 * Shows one section of a help text file as a page. OpenHelpText finds the section with SeekHelpKey
 * and reads it once; HelpStep then draws the stored lines each frame until the page is closed, and
 * deletes it.
 */
#include "ui/helptext.h"

#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/renderengine.h"
#include "platform/files.h"
#include "ui/buttons.h"
#include "ui/menutoolkit.h"

namespace {

constexpr int HELP_WRAP_WIDTH = 128;

void CloseHelp(Page* page, int, int) { page->Close(); }

Page* HelpStep(Page* page) {
  HelpPage* help = static_cast<HelpPage*>(page);
  if (!page->IsOpen) {
    delete help;
    return nullptr;
  }
  page->StepChild();
  if (page->Child || SkipDrawing) return page;
  ScreenTitle(help->Title, 0, 1.0f, 0);
  int n = help->Text.LineCount();
  if (EngineDevice) {
    const Colour& black = ColourBlack;
    uint32_t rgb = ((uint32_t)black.r << 16) | ((uint32_t)black.g << 8) | black.b;
    // The box leaves 0.02 around the text: 10 lines from -0.7 end at -0.1, and the box ends at
    // -0.08.
    DrawButtonBox(rgb, 0, -0.87f, -0.72f, 0.87f, (float)n * 0.06f - 0.68f, 1, 0);
  }
  help->Text.Draw(-0.85f, 0.85f, -0.7f, 0.06f, &ColourLightGrey);
  if (!help->KeepOpen) BackButtonOk(page, 0, CloseHelp);
  return page;
}

int HelpInput(Page* page, int kind, void* data) {
  HelpPage* help = static_cast<HelpPage*>(page);
  if (kind == PAGE_EVENT_MOUSE) return HandleControlEvent(page, (const MouseStateRecord*)data);
  // Keys are reported as unused here, so they cannot close a page that its owner keeps open.
  if (help->KeepOpen) return 0;
  return Page::DefaultKey(page, kind, data);
}

FILE* OpenHelpFile(const char* language) {
  char path[96];
  if (language) snprintf(path, sizeof path, "data\\language\\help_%s.txt", language);
  else snprintf(path, sizeof path, "data\\language\\help.txt");
  return SysOpenFile(path, "rb");
}

}  // namespace

int SeekHelpKey(FILE* file, const char* key) {
  if (!file) return 0;
  if (!key) key = "";
  int c = getc(file);
  while (c != EOF) {
    if (c != '\\') {
      c = getc(file);
      continue;
    }
    if (!*key) return 1;
    const char* k = key;
    c = getc(file);
    // The cast matches getc's 0 to 255 range, so key characters above 127 compare equal, and the
    // end of the file matches none.
    while (*k && c == (unsigned char)*k) {
      k++;
      // Nothing is read after the last key character, which leaves the file exactly behind the
      // key.
      if (*k) c = getc(file);
    }
    if (!*k) return 1;
    // A mismatch: the character read may itself start the next section.
  }
  return 0;
}

HelpPage* OpenHelpText(Page* owner, const char* title, const char* key, int keepOpen) {
  HelpPage* help = new HelpPage();
  help->Init(owner, HelpStep, HelpInput, nullptr, 1);
  help->KeepOpen = keepOpen;
  help->Title = title;
  help->Text.Clear();
  SetInputFocus(help);

  bool language = Config.translation[0] != 0;
  FILE* file = language ? OpenHelpFile(Config.translation) : nullptr;
  if (!file) {
    // Clearing the flag avoids searching the same English file twice when the key is not found.
    language = false;
    file = OpenHelpFile(nullptr);
  }
  // Without a file the caller still gets a valid, focused page, just with no lines.
  if (!file) return help;
  int found = SeekHelpKey(file, key);
  if (!found && language) {
    fclose(file);
    file = OpenHelpFile(nullptr);
    found = file ? SeekHelpKey(file, key) : 0;
  }
  if (found) help->Text.Read(file, nullptr, HELP_WRAP_WIDTH);
  if (file) fclose(file);
  return help;
}
