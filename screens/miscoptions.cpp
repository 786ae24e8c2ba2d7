/*
 * Builds the options page for display timing, sound, steering, multiplayer load and skin
 * downloads, and requests skins that cars in the current race still need. Most rows are handed the
 * address of a Config field; steppers instead change theirs in a callback, and a few rows add a
 * callback that carries the new value into the running game. The path and skin callbacks walk the
 * driver slots of CurrentRaceSession, and that walk is skipped when there is no session. Wanted
 * skins go into a request queue, and the page lists a copy of that queue beside its rows.
 */
#include "screens/miscoptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "graphics/renderengine.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "race/raceview.h"
#include "screens/credits.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "vehicle/car.h"

// Milliseconds per frame, slowest first: 100 is 10 fps and 20 is 50 fps. The step functions below
// take a higher index as faster, so the descending order must stay.
const int FrameTimeSteps[FRAME_TIME_STEP_COUNT] = {100, 83, 67, 55, 50, 40, 33, 30, 28, 25, 22, 20};

namespace {

constexpr int STEP_LEFT = 0, STEP_RIGHT = 1;
constexpr float STEP_ARROW = 0.1f;
const char LEFT_ARROW[] = "\x8B";
const char RIGHT_ARROW[] = "\x9B";

const TextReference NoYes[2] = {&Texts[TX_3A_SMLNOBRK], &Texts[TX_3A_SMLYSBRK]};
const TextReference ClearChoices[3] = {&Texts[TX_3A_CTELLIPS], &Texts[TX_3A_CTCLRSKY], &Texts[TX_3A_CTPLAINS]};
const TextReference PathChoices[3] = {&Texts[TX_3A_SMALLOFF], &Texts[TX_3A_PUUSRCAR], &Texts[TX_3A_PUALLCAR]};
const TextReference ShowSkip[2] = {&Texts[TX_3A_BRK_SHOW], &Texts[TX_3A_BRK_SKIP]};

int StepIndex(int ms) {
  for (int i = 0; i < FRAME_TIME_STEP_COUNT; ++i)
    if (FrameTimeSteps[i] == ms) return i;
  // Only exact table values are found; -1 tells the caller that the time lies outside the table.
  return -1;
}

void VsyncChanged(Page*, int, int) {
  // The global takes the new setting before the device reset, so the reset already runs with it.
  VerticalSync = Config.verticalSync;
  RenderEngine::ResetDevice();
}

void FrameTimeStepped(Page*, int, int value) {
  Config.minFrameTime = value == STEP_RIGHT ? FrameTimeFaster(Config.minFrameTime) : FrameTimeSlower(Config.minFrameTime);
}

void SleepStepped(Page*, int, int value) {
  // Moves by 1 and stops at both ends of the range 1 to 20.
  Config.minSleep = value == STEP_RIGHT ? std::min(Config.minSleep + 1, 20) : std::max(Config.minSleep - 1, 1);
}

void SkinOptionChanged(Page*, int, int) { SkinDownloadOptionChanged(); }

void UpdatePathChanged(Page*, int, int) {
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  // Slots without a car are passed over; with no session the choice simply stays in Config.
  for (int i = 0; i < MAX_DRIVER_SLOTS; ++i)
    if (session->slots[i].car) ApplyUpdatePathOption(&session->slots[i]);
}

// Both arrows share one callback, which tells them apart by the value STEP_LEFT or STEP_RIGHT.
// Each arrow takes STEP_ARROW from its end of the control column and valueText gets the middle.
void StepperRow(Page* page, const char* label, float y, const char* valueText, ButtonCallback callback) {
  const RowLayout& l = *CurrentRowLayout;
  OptionLabel(l.LabelX1, y, l.LabelX2, y + OPTION_ROW, label, &InterfaceColours.TextUnselected);
  AddButtonCodepage0(page, l.ControlX1, y, l.ControlX1 + STEP_ARROW, y + OPTION_ROW, STEP_LEFT, LEFT_ARROW, 0, 0,
                     BT_TEXT, &InterfaceColours.TextUnselected, callback);
  OptionLabel(l.ControlX1 + STEP_ARROW, y, l.ControlX2 - STEP_ARROW, y + OPTION_ROW, valueText,
              &InterfaceColours.TextUnselected);
  AddButtonCodepage0(page, l.ControlX2 - STEP_ARROW, y, l.ControlX2, y + OPTION_ROW, STEP_RIGHT, RIGHT_ARROW, 0, 0,
                     BT_TEXT, &InterfaceColours.TextUnselected, callback);
}

void AddSkinQueue(MiscOptions* m) {
  const int count = CopySkinRequests(m->Queued, SKIN_QUEUE_SIZE);
  if (count <= 0) return;
  OptionLabel(0.5f, -0.72f, 0.9f, -0.66f, Texts[TX_3G_SKIN_D_Q], &InterfaceColours.TitleGrey);
  for (int i = 0; i < count; ++i) {
    const float y = -0.63f + OPTION_ROW * (float)i;
    // Stops before a row would reach below 0.8, so a long queue is shown only in part.
    if (y + OPTION_ROW > 0.8f) break;
    // The precisions cap the text at 3 and 15 characters; a 16-character skin name loses its last
    // one here, in the display only.
    snprintf(m->QueuedTexts[i], sizeof m->QueuedTexts[i], "%.3s_%.15s", m->Queued[i].carCode, m->Queued[i].skinName);
    AddButtonCodepage0(nullptr, 0.5f, y, 0.9f, y + OPTION_ROW, 0, m->QueuedTexts[i], 0, 0, BT_LABEL,
                       &InterfaceColours.TextSelected, nullptr);
  }
}

void Build(OptionPage* page) {
  auto* m = static_cast<MiscOptions*>(page);
  float row = 0;
  // Hands out row positions from the top; extra leaves a gap first. With row at 6, next(1) returns
  // the top of row 7 and leaves row at 8. Call it once per row shown, so that rows after a hidden
  // one move up.
  auto next = [&row](float extra = 0) {
    const float y = OptionRowTop(row + extra);
    row += 1 + extra;
    return y;
  };
  CycleRow(m, Texts[TX_3A_FLSVSYNC], next(), &Config.verticalSync, 2, NoYes, VsyncChanged, nullptr, 0);
  CycleRow(m, Texts[TX_3A_LIMITFPS], next(), &Config.gameLimitFps, 2, NoYes, nullptr, nullptr, 0);
  if (Config.gameLimitFps) {
    // Turns the frame time into a rate by whole division, so 67 ms shows as 14 fps; the lower
    // bound of 1 prevents a division by zero.
    snprintf(m->FrameRateText, sizeof m->FrameRateText, "%d fps", 1000 / std::max(Config.minFrameTime, 1));
    StepperRow(m, Texts[TX_3A_MAXFRMRT], next(), m->FrameRateText, FrameTimeStepped);
  }
  snprintf(m->SleepText, sizeof m->SleepText, Texts[TX_3A_PIXELVAL], Config.minSleep);
  StepperRow(m, Texts[TX_3A_MINSLEEP], next(), m->SleepText, SleepStepped);
  ChoiceRow(m, Texts[TX_3A_SCRENCLR], next(), &Config.screenClear, 3, ClearChoices, nullptr, nullptr, 0);
  CycleRow(m, Texts[TX_3A_LOGMESGS], next(), &Config.logMessages, 2, NoYes, nullptr, nullptr, 0);
  CycleRow(m, Texts[TX_3A_USEPLSET], next(1), &Config.aiUsePlySetup, 2, NoYes, nullptr, nullptr, 0);
  CycleRow(m, Texts[TX_3A_USEPLCOL], next(), &Config.aiUsePlyColours, 2, NoYes, nullptr, nullptr, 0);
  SliderRow(m, Texts[TX_3A_SNDLGVAL], next(1), &Config.soundLag, 0.1f, 0.5f, nullptr, nullptr);
  SliderRow(m, Texts[TX_3A_ANLGSVAL], next(), &Config.steerSmooth, 0.0f, 0.9f, nullptr, nullptr);
  CycleRow(m, Texts[TX_3G_AUTOGETS], next(1), &Config.autoGetSkins, 2, NoYes, SkinOptionChanged, nullptr, 0);
  CycleRow(m, Texts[TX_3A_MULTISPD], next(), &Config.mpSpeedupOpt, 2, NoYes, nullptr, nullptr, 0);
  if (Config.mpSpeedupOpt)
    SliderRow(m, Texts[TX_3G_MULTIDST], next(), &Config.mpDrawDist, 80.0f, 240.0f, nullptr, nullptr);
  SliderRow(m, Texts[TX_3G_DYNAMLOD], next(), &Config.dynamicLod, 0.0f, 1.0f, nullptr, nullptr);
  ChoiceRow(m, Texts[TX_3A_UPDTPATH], next(), &Config.updatePath, 3, PathChoices, UpdatePathChanged, nullptr, 0);
  ToggleRow(m, Texts[TX_3A_INTREXIT], next(), &Config.editorOptions, EDITOR_SKIP_INTRO_EXIT, ShowSkip, nullptr,
            nullptr);
  AddSkinQueue(m);
}

// A skin that may be fetched: not on disk, and its download missing or
// older than the time announced for it.
void CheckSkin(const char* code, const char* name, uint32_t announced) {
  if (!name[0] || strcasecmp(name, "DEFAULT") == 0) return;
  // The name came from another player: it becomes a path and a request only
  // when it is a plain file name.
  if (!IsSafeRemoteName(name)) return;
  char path[96];
  snprintf(path, sizeof path, "data\\skins\\%s_%s.jpg", code, name);
  if (FileExists(path)) return;
  snprintf(path, sizeof path, "data\\skins_x\\%s_%s.jpg", code, name);
  // A copy in skins_x counts only if its file time is at least the announced one; an older copy is
  // requested again.
  if (FileExists(path) && GetFileMinutes(path) >= announced) return;
  RequestSkinDownload(code, name, 1);
}

}  // namespace

int FrameTimeFaster(int ms) {
  // From 21 ms down the step is 1 ms, ending at 10 ms (100 fps); above that the table is used. So
  // 25 goes to 22, then 20, then 19.
  if (ms <= 21) return std::max(ms - 1, 10);
  const int i = std::max(StepIndex(ms), 0);
  return FrameTimeSteps[std::min(i + 1, FRAME_TIME_STEP_COUNT - 1)];
}

int FrameTimeSlower(int ms) {
  // Mirrors the faster direction: 19 goes to 20, and from there the table is walked backwards, 20
  // to 22 to 25, until 100 stays at 100.
  if (ms <= 19) return std::min(ms + 1, 100);
  const int i = StepIndex(ms);
  return FrameTimeSteps[i < 0 ? 0 : std::max(i - 1, 0)];
}

void SkinDownloadOptionChanged() {
  if (!Config.autoGetSkins) {
    KeepFirstSkinRequest();
    return;
  }
  RequestMissingSkins();
}

void RequestMissingSkins() {
  RaceSession* session = CurrentRaceSession;
  if (!session || !Config.autoGetSkins || (SkinServerFlags & 1) || RunMode != RUN_NORMAL) return;
  for (int i = 0; i < MAX_DRIVER_SLOTS; ++i) {
    const Car* car = session->slots[i].car;
    if (!car) continue;
    // The zeroed buffers are one byte longer than the 3 and 16 bytes copied by memcpy, which keeps
    // the code and helmet name terminated even when the source fills its field.
    char code[4] = {}, skin[17] = {}, helmet[17] = {};
    memcpy(code, car->carCode, 3);
    car->SkinName(skin);
    memcpy(helmet, car->helmetName, 16);
    CheckSkin(code, skin, car->skinTime);
    // Helmets take the same route as skins, with the fixed code HEL in place of the car code and
    // helmetValue as the announced time.
    CheckSkin("HEL", helmet, (uint32_t)car->helmetValue);
  }
}

Page* OpenMiscOptions(Page* owner) {
  return CreateOptionPage<MiscOptions>(owner, &Texts[TX_3A_TIT_MISC], Build, nullptr);
}
