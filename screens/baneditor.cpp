/*
 * Lists the name bans in two columns and edits them in place: the page holds no copy, only the
 * index of its first ban and the time texts. BanEditorFrame steps the child page, then DrawBans
 * reads BanTables and gives each row's buttons the ban's index. A press therefore changes the
 * table itself, and the next drawing shows the result. Closing only takes effect in
 * BanEditorFrame, which deletes the page.
 */
#include "screens/baneditor.h"

#include <cstdio>

#include "core/app.h"
#include "core/texts.h"
#include "core/window.h"
#include "net/bans.h"
#include "platform/clock.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"

namespace {

constexpr float ROW_TOP = -0.72f;
constexpr float ROW_HEIGHT = 0.06f;
constexpr float COLUMN_X[2] = {-0.8f, 0.05f};
// File times count units of 100 ns: 60 seconds of 10,000,000 units each.
constexpr uint64_t FILETIME_MINUTE = 600000000ull;
constexpr uint32_t MAX_DAYS_SHOWN = 999;
constexpr int BAN_NAME_ENTRY_CHARS = 24;

const char SHORTER_GLYPH[2] = {(char)139, 0};
const char LONGER_GLYPH[2] = {(char)155, 0};

// A step of 24 hours, or one while Shift is held.
uint32_t HourStep() { return ShiftHeld ? 1u : 24u; }

void ClosePressed(Page* page, int, int) { page->Close(); }

void AddBanEntered(Page*, const char* text, int) {
  // An empty answer bans nobody.
  if (text && text[0]) BanName(text, 0);
}

void AddBanPressed(Page* page, int, int) {
  ShowTextEntryBox(page, AddBanEntered, Texts[TX_3A_USER_BAN], BAN_NAME_ENTRY_CHARS, 0, nullptr, 0, 0);
}

// Moves on only if a ban lies beyond this page. With 100 bans the first index goes 0, 44, 88 and
// stays there, since 88 + 44 is past the end.
void PagePressed(Page* page, int, int next) {
  BanEditorPage* e = (BanEditorPage*)page;
  if (next) {
    if (e->first + BAN_EDITOR_ROWS < BanTables.nameCount) e->first += BAN_EDITOR_ROWS;
  } else {
    e->first = e->first >= BAN_EDITOR_ROWS ? e->first - BAN_EDITOR_ROWS : 0;
  }
}

void DrawBans(BanEditorPage* e) {
  const Colour* text = &InterfaceColours.TextUnselected;
  // A removal can leave the page past the last ban: go back to the last page.
  while (e->first > 0 && e->first >= BanTables.nameCount) e->first -= BAN_EDITOR_ROWS;
  if (e->first < 0) e->first = 0;
  // The clock is read once, so all rows are measured against the same moment.
  const uint64_t now = SysSystemFileTime();
  for (int row = 0; row < BAN_EDITOR_ROWS; ++row) {
    const int index = e->first + row;
    if (index >= BanTables.nameCount) break;
    const NameBan& ban = BanTables.nameBans[index];
    const float x = COLUMN_X[row / BAN_EDITOR_COLUMN_ROWS];
    const float y = ROW_TOP + ROW_HEIGHT * (float)(row % BAN_EDITOR_COLUMN_ROWS);
    const float y2 = y + ROW_HEIGHT;
    BanTimeLeftText(ban.time, ban.hours, now, e->times[row], sizeof e->times[row]);
    AddButtonCodepage0(nullptr, x, y, x + 0.35f, y2, 0, ban.name, 0, 0, BT_LABEL, text, nullptr);
    AddButton(e, x + 0.35f, y, x + 0.4f, y2, index, SHORTER_GLYPH, 0, 0, BT_TEXT, text, BanShorterButton);
    AddButton(nullptr, x + 0.4f, y, x + 0.6f, y2, 0, e->times[row], 0, 0, BT_TEXT, text, nullptr);
    AddButton(e, x + 0.6f, y, x + 0.65f, y2, index, LONGER_GLYPH, 0, 0, BT_TEXT, text, BanLongerButton);
    AddButton(e, x + 0.65f, y, x + 0.75f, y2, index, Texts[TX_3A_DELSHORT], 0, 0, BT_TEXT,
              &InterfaceColours.ButtonRed, BanDeleteButton);
  }
}

}  // namespace

void BanTimeLeftText(uint64_t banTime, uint32_t hours, uint64_t now, char* out, int size) {
  // A duration read from a file may be far too long for the end to fit in
  // 64 bits: the end then stays at the largest time.
  const uint64_t length = (uint64_t)hours * FILETIME_HOUR;
  const uint64_t end = banTime > UINT64_MAX - length ? UINT64_MAX : banTime + length;
  // The times are unsigned: without this test a ban that has ended would show a huge remainder
  // instead of zero.
  const uint64_t left = end > now ? end - now : 0;
  uint64_t days = left / FILETIME_DAY;
  // Only the day count is capped. A ban with 1200 days and 5 hours left shows 999 days and still 5
  // hours.
  if (days > MAX_DAYS_SHOWN) days = MAX_DAYS_SHOWN;
  const uint64_t rest = left % FILETIME_DAY;
  const int h = (int)(rest / FILETIME_HOUR);
  // Seconds are dropped, so the last minute of a ban already reads 0:00. With 27 hours left the
  // results are 1 day, h = 3 and m = 0.
  const int m = (int)(rest % FILETIME_HOUR / FILETIME_MINUTE);
  if (days == 0)
    snprintf(out, (size_t)size, Texts[TX_3A_TIME0DAY], h, m);
  else if (days == 1)
    snprintf(out, (size_t)size, Texts[TX_3A_TIME1DAY], h, m);
  else
    snprintf(out, (size_t)size, Texts[TX_3A_TIMEXDAY], (int)days, h, m);
}

void BanShorterButton(Page*, int, int index) {
  // The index was fixed when the button was drawn, so it is checked against the table as it is
  // now.
  if (index < 0 || index >= BanTables.nameCount) return;
  uint32_t& hours = BanTables.nameBans[index].hours;
  const uint32_t step = HourStep();
  // Stops at zero instead of wrapping round: 20 hours less a step of 24 gives 0. The ban stays in
  // the table with no time left.
  hours = hours > step ? hours - step : 0;
}

void BanLongerButton(Page*, int, int index) {
  if (index < 0 || index >= BanTables.nameCount) return;
  uint32_t& hours = BanTables.nameBans[index].hours;
  const uint32_t step = HourStep();
  // A step that would overflow the 32-bit count is left out altogether.
  if (hours <= UINT32_MAX - step) hours += step;
}

void BanDeleteButton(Page*, int, int index) { RemoveNameBan(index); }

Page* OpenBanEditor(Page* owner) {
  BanEditorPage* e = new BanEditorPage();
  e->Init(owner, BanEditorFrame, BanEditorKey, owner ? owner->Name : nullptr, 1);
  e->first = 0;
  SetInputFocus(e);
  return e;
}

int BanEditorKey(Page* page, int kind, void* data) {
  // Kind 2 carries a mouse record and kind 1 a pointer to a 32-bit key code, so the kind must be
  // tested before data is read.
  if (kind == 2) return HandleControlEvent(page, (const MouseStateRecord*)data);
  if (kind != 1 || !data) return 0;
  int code = *(const int32_t*)data;
  if (code == 27 || code == 'Q' || code == 'X') {
    page->Close();
    return 1;
  }
  return 0;
}

Page* BanEditorFrame(Page* page) {
  BanEditorPage* e = (BanEditorPage*)page;
  // The page is freed here and not in the button or key handlers, which still hold its pointer
  // when they close it. The null result tells the caller that the page is gone.
  if (!e->IsOpen) {
    delete e;
    return nullptr;
  }
  e->StepChild();
  if (e->Child || SkipDrawing) return e;
  ScreenTitle(Texts[TX_3A_TIT_BANS], 6, 1.0f, 0);
  DrawBans(e);
  if (BanTables.nameCount > BAN_EDITOR_ROWS) PrevNextButtons(e, PagePressed);
  BackButtonOk(e, 0, ClosePressed);
  AddButton(e, 0.6f, 0.83f, 0.95f, 0.95f, 1, Texts[TX_3A_GOADDBAN], 0, 0, BT_TEXT_ARG, &InterfaceColours.BigText,
            AddBanPressed);
  return e;
}
