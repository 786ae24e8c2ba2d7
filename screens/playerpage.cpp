/*
 * Edits the local player, as a tab of the options or as the form of the first start. Rows and
 * callbacks write straight to LocalPlayer, PlayerProfile and Config; the page keeps the list of
 * other profiles, a terminated copy of the plate and the preview's data. Creating or choosing a
 * player first saves the current one, because the name in LocalPlayer decides which file is meant.
 * The state recorded at opening goes to ApplyPlayerChange at closing, which can refuse and so keep
 * the page open. The 3D figure is drawn directly or through PendingSceneCallback, and finds its
 * page through CurrentPlayerPage.
 */
#include "screens/playerpage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messagebox.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/frameclear.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "graphics/meshobject.h"
#include "graphics/text.h"
#include "net/raceactions.h"
#include "platform/files.h"
#include "race/previews.h"
#include "race/raceview.h"
#include "ui/buttons.h"
#include "ui/fileselector.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"
#include "world/humans.h"

// The preview functions take no page and work on this one; null while no player page exists.
PlayerPage* CurrentPlayerPage = nullptr;

namespace {

constexpr int PROFILE_NAME_BYTES = 24;
constexpr int HELMET_SELECTOR_NAME = 20;
constexpr int MAX_LANGUAGE_BUTTONS = 16;

const TextReference kPositionTexts[] = {&Texts[TX_3A_RGHT_BRK], &Texts[TX_3A_LEFT_BRK]};
const TextReference kSpeedTexts[] = {&Texts[TX_3A_BRAK_MPH], &Texts[TX_3A_BRAK_KMH]};
const TextReference kPressureTexts[] = {&Texts[TX_3A_BRAK_PSI], &Texts[TX_3A_BRAK_BAR]};
const TextReference kNoYes[] = {&Texts[TX_3A_SMLNOBRK], &Texts[TX_3A_SMLYSBRK]};
const TextReference kShiftTexts[] = {&Texts[TX_3A_SHFTAUTO], &Texts[TX_3A_SHFTSEQU], &Texts[TX_3A_SHFTSHFT]};

// The name is cut at 24 bytes, so the longest path is 10 + 24 + 4 characters and an end byte, 39
// in all, well within the callers' 64.
void ProfileFilePath(const char* name, char* out, size_t size) {
  snprintf(out, size, "data\\misc\\%.24s.ply", name);
}

int ProfileExists(const char* name) {
  char path[64];
  ProfileFilePath(name, path, sizeof path);
  return FileExists(path);
}

void RebuildProfileList(PlayerPage* p) {
  p->Profiles.Scan("data\\misc\\*.ply", FILE_ORDER_NEWEST, PROFILE_NAME_BYTES, nullptr, 0);
  char name[PROFILE_NAME_BYTES + 1];
  CopyText(name, LocalPlayer.name, sizeof name);
  // The current player is taken out, so the list holds only the others and an index into it always
  // means a change of player.
  p->Profiles.Remove(name);
}

void SetPlayerName(const char* text) {
  char name[PROFILE_NAME_BYTES + 1];
  // Copied aside first, so the text may even point into LocalPlayer.name, which the next line
  // wipes. The whole field is zeroed so that no tail of a longer name stays behind.
  CopyText(name, text, sizeof name);
  memset(LocalPlayer.name, 0, sizeof LocalPlayer.name);
  memcpy(LocalPlayer.name, name, strlen(name));
}

// The preview figure: the profile's figure with a stored pose whose flags
// have bit 0, or the skeleton's current poses.
void PreparePreview(PlayerPage* p) {
  // Everything is reset before the checks, so each early return leaves a preview without poses,
  // which DrawPlayerPreview passes over.
  delete[] p->PreviewPoses;
  p->PreviewPoses = nullptr;
  p->PreviewSkeleton = -1;
  p->PreviewPartCount = 0;
  // Stored even when it is out of range, since PlayerPageStep compares it with the profile and
  // would otherwise rebuild the preview on every drawn frame.
  p->Figure = PlayerProfile.driverFigure;
  if (!Humans.loaded || p->Figure < 0 || p->Figure >= Humans.figureCount) return;
  const int skeleton = Humans.figures[p->Figure].skeleton;
  if (skeleton < 0 || skeleton >= Humans.skeletonCount) return;
  const Skeleton& s = Humans.skeletons[skeleton];
  const PartBodySet& set = Humans.poses[skeleton];
  p->PreviewSkeleton = skeleton;
  p->PreviewPartCount = set.partCount;
  if (s.poseSetCount > 0) {
    // A random flagged pose; one full turn over the sets without any stops
    // the search, and the current poses stand in.
    int start = StepRollingRandom() % s.poseSetCount;
    for (int n = 0; n < s.poseSetCount; ++n) {
      // The index wraps at the end: with 5 sets and a start of 3 the order is 3, 4, 0, 1, 2.
      const PoseSet& ps = s.poseSets[(start + n) % s.poseSetCount];
      if ((ps.flags & 1) && ps.poseCount > 0 && ps.poses[0].frames) {
        p->PreviewPoses = new PartPose[set.partCount];
        // Takes partCount part poses from the start of the frames, so the stored pose must hold at
        // least that many. The copy belongs to the page and is released with delete[].
        memcpy((void*)p->PreviewPoses, ps.poses[0].frames, sizeof(PartPose) * set.partCount);
        return;
      }
    }
  }
  if (set.partCount > 0) p->PreviewPoses = set.SavePoses();
}

void LoadPreviewHelmet(PlayerPage* p) { HelmetSkin::Load(&p->Helmet, PlayerProfile.helmetName, 0); }

void PlayerNameButton(Page* page, int, int) {
  char title[128];
  snprintf(title, sizeof title, Texts[TX_3G_NEWNAMEX], ((PlayerPage*)page)->Name);
  char name[PROFILE_NAME_BYTES + 1];
  CopyText(name, LocalPlayer.name, sizeof name);
  ShowTextEntryBox(page, PlayerRenamed, title, PROFILE_NAME_BYTES, 0, name, 0, 1);
}

void NewPlayerButton(Page* page, int, int) {
  ShowTextEntryBox(page, PlayerCreated, Texts[TX_3G_ENTERPLY], PROFILE_NAME_BYTES, 0, nullptr, 0, 1);
}

void DeletePlayerButton(Page* page, int, int) {
  ShowYesNoBox(page, PlayerDeleteConfirmed, Texts[TX_3G_DLSELPLY], nullptr, 0, 0);
}

void PlateButton(Page* page, int, int) {
  ShowTextEntryBox(page, PlayerPlateEntered, Texts[TX_3A_NUMPLATE], 8, 0, ((PlayerPage*)page)->Plate, 0, 0);
}

void ProfileButton(Page* page, int, int value) { PlayerProfileChosen(page, 0, value); }

// Value 0 steps back and 1 forward; Ctrl and Shift together also admit figures without the driver
// flag. Only the profile changes here, and PlayerPageStep notices the difference and rebuilds the
// preview.
void FigureArrow(Page* page, int, int value) {
  PlayerProfile.driverFigure = StepDriverFigure(PlayerProfile.driverFigure, value, CtrlHeld && ShiftHeld);
}

void FigureSexButton(Page* page, int, int) { FigureArrow(page, 0, 1); }

void HelmetButton(Page* page, int, int) {
  page->SetChild(OpenFileSelector(page, PlayerHelmetChosen, "data\\skins\\HEL*.jpg", Texts[TX_3A_SEL_SKIN],
                                  HELMET_SELECTOR_NAME, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0));
}

void LanguageButton(Page* page, int, int index) {
  PlayerPage* p = (PlayerPage*)page;
  // The index is checked against the full list, although AddRows shows no more than
  // MAX_LANGUAGE_BUTTONS of its entries.
  if (index < 0 || index >= p->Languages.count) return;
  SetLanguage(p->Languages.entries[index].name);
  SelectTranslationCodepage();
}

void AddRows(PlayerPage* p) {
  // As a tab of the options screen, the option pages' rows (set 6), clear of
  // the screen's column of tabs; the first start's page has the width alone.
  ScreenTitle(p->FirstStart ? Texts[TX_3A_WLCM_ZVR] : Texts[TX_3A_SEL_PLYR], p->FirstStart ? 0 : 6, 1.0f, 0);
  const RowLayout& l = *CurrentRowLayout;
  const float h = l.RowHeight;
  float y = -0.72f;
  LabelRow(p, Texts[TX_3A_PLYRNAME], y, 0, nullptr);
  AddButtonInputCodepage(p, l.ControlX1, y, l.ControlX2, y + h, -1, LocalPlayer.name, nullptr, nullptr, BT_TEXT,
                         &InterfaceColours.TextString, PlayerNameButton);
  y += h * 1.5f;
  // On the first start the block appears only if profiles already exist.
  if (!p->FirstStart || p->Profiles.count > 0) {
    LabelRow(p, Texts[TX_3G_OTHERPLY], y, 0, nullptr);
    // y moves on with each name, so after the loop it is the top of the row for the buttons below.
    // The index i becomes the value that ProfileButton receives.
    for (int i = 0; i < p->Profiles.count; ++i, y += h)
      AddButtonInputCodepage(p, l.ControlX1, y, l.ControlX2, y + h, i, p->Profiles.entries[i].name, nullptr,
                             nullptr, BT_TEXT, nullptr, ProfileButton);
    // Delete is offered only while another profile exists, because deleting then switches to the
    // first of those.
    if (p->Profiles.count > 0) {
      const float mid = (l.ControlX1 + l.ControlX2) * 0.5f;
      AddButton(p, l.ControlX1, y, mid, y + h, 0, Texts[TX_3A_NEW_BUTT], nullptr, nullptr, BT_TEXT, nullptr, NewPlayerButton);
      AddButton(p, mid, y, l.ControlX2, y + h, 0, Texts[TX_3A_DEL_BUTT], nullptr, nullptr, BT_TEXT, nullptr, DeletePlayerButton);
    } else {
      AddButton(p, l.ControlX1, y, l.ControlX2, y + h, 0, Texts[TX_3G_ADNEWPLY], nullptr, nullptr, BT_TEXT, nullptr,
                NewPlayerButton);
    }
    y += h * 1.5f;
  }
  LabelRow(p, Texts[TX_3A_NUMPLATE], y, 0, nullptr);
  AddButtonInputCodepage(p, l.ControlX1, y, l.ControlX2, y + h, 0, p->Plate, nullptr, nullptr, BT_TEXT,
                         &InterfaceColours.TextString, PlateButton);
  y += h;
  CycleRow(p, Texts[TX_3A_POSCHOOS], y, &PlayerProfile.driverPosition, 2, kPositionTexts, nullptr, nullptr, 0);
  y += h;
  CycleRow(p, Texts[TX_3A_SPEEDCHO], y, &Config.milesKm, 2, kSpeedTexts, nullptr, nullptr, 0);
  y += h;
  CycleRow(p, Texts[TX_3A_PRESSURE], y, &Config.psiBar, 2, kPressureTexts, nullptr, nullptr, 0);
  y += h * 2.0f;
  if (p->FirstStart) {
    LabelRow(p, Texts[TX_3G_LANG_CLN], y, 0, nullptr);
    y += h;
    const int n = p->Languages.count < MAX_LANGUAGE_BUTTONS ? p->Languages.count : MAX_LANGUAGE_BUTTONS;
    for (int i = 0; i < n; ++i) {
      // Four buttons to a row across the label and control columns: entry 6 goes to column 2 of
      // row 1, both counted from 0. The limit of 16 makes four rows at most.
      const float x1 = l.LabelX1 + (i % 4) * (l.ControlX2 - l.LabelX1) / 4.0f;
      const float yy = y + (i / 4) * h;
      // An empty translation setting counts as English, and letter case is ignored.
      const int chosen = strcasecmp(p->Languages.entries[i].name, Config.translation[0] ? Config.translation : "English") == 0;
      AddButton(p, x1, yy, x1 + (l.ControlX2 - l.LabelX1) / 4.0f, yy + h, i, p->Languages.entries[i].name, nullptr,
                nullptr, BT_TEXT, chosen ? &InterfaceColours.TextSelected : nullptr, LanguageButton);
    }
  } else {
    // Folds the control type to 0 or 1, as it also picks the entry of brakeHelp and throttleHelp
    // below. Those two aids are thus kept separately for type 1 and for the rest.
    const int type = Config.controlType == 1 ? 1 : 0;
    if (type == 1)
      ChoiceRow(p, Texts[TX_3A_SHIFTTYP], y, &PlayerProfile.shiftType, 3, kShiftTexts, nullptr, nullptr, 0);
    else
      CycleRow(p, Texts[TX_3A_AUTOGEAR], y, &PlayerProfile.autoGearShift, 2, kNoYes, nullptr, nullptr, 0);
    y += h;
    CycleRow(p, Texts[TX_3A_HLPBRAKE], y, &PlayerProfile.brakeHelp[type], 2, kNoYes, nullptr, nullptr, 0);
    y += h;
    CycleRow(p, Texts[TX_3A_HLPTHRTL], y, &PlayerProfile.throttleHelp[type], 2, kNoYes, nullptr, nullptr, 0);
    y += h;
    // The clutch and throttle rows are added only when the player shifts by hand, by the same test
    // that is open to other code.
    if (PlayerManualShifting()) {
      CycleRow(p, Texts[TX_3A_AUTOCLCH], y, &PlayerProfile.autoClutch, 2, kNoYes, nullptr, nullptr, 0);
      y += h;
      CycleRow(p, Texts[TX_3A_THRCUTUP], y, &PlayerProfile.throttleCutUp, 2, kNoYes, nullptr, nullptr, 0);
      y += h;
      CycleRow(p, Texts[TX_3A_THRBLPDN], y, &PlayerProfile.throttleBlipDown, 2, kNoYes, nullptr, nullptr,
               0);
    }
  }
  CreditCountText(p->CreditsText, PlayerProfile.credits);
  AddButton(p, -0.65f, 0.83f, -0.25f, 0.95f, 0, p->CreditsText, nullptr, nullptr, BT_LABEL, nullptr, nullptr);
  static const char kPrevious[2] = {(char)139, 0};
  static const char kNext[2] = {(char)155, 0};
  AddButton(p, 0.5f, 0.42f, 0.65f, 0.48f, 0, kPrevious, nullptr, nullptr, BT_TEXT, nullptr, FigureArrow);
  AddButton(p, 0.65f, 0.42f, 0.8f, 0.48f, 1, kNext, nullptr, nullptr, BT_TEXT, nullptr, FigureArrow);
  AddButton(p, 0.5f, 0.5f, 0.8f, 0.56f, 0, PlayerProfile.helmetName, nullptr, nullptr, BT_TEXT, nullptr,
            HelmetButton);
  if (RunMode != 0) {
    // No 3D preview here: the figure's kind names it.
    const int woman = p->PreviewSkeleton == 1;
    AddButton(p, 0.5f, 0.33f, 0.8f, 0.42f, 0, woman ? Texts[TX_3A_SMALLWMN] : Texts[TX_3A_SMALLMAN], nullptr, nullptr, BT_TEXT, nullptr,
              FigureSexButton);
  }
}

void FreePage(PlayerPage* p) {
  delete[] p->PreviewPoses;
  p->Profiles.Free();
  p->Languages.Free();
  if (CurrentPlayerPage == p) CurrentPlayerPage = nullptr;
  // A callback handed over on an earlier step may still be waiting; it is withdrawn together with
  // the page it would draw.
  if (PendingSceneCallback == DrawPlayerPreview) PendingSceneCallback = nullptr;
  delete p;
}

}  // namespace

// Two settings answer this: shiftType for control type 1 and autoGearShift for the others,
// matching the row that AddRows offers.
int PlayerManualShifting() {
  if (Config.controlType == 1) return PlayerProfile.shiftType != SHIFT_AUTO;
  return !PlayerProfile.autoGearShift;
}

// Tries each figure once, wrapping at both ends, and the starting one last: from 3 of 4 going
// forward it looks at 0, 1, 2, 3. If none qualifies, or there are no figures, the number comes
// back unchanged.
int StepDriverFigure(int figure, int direction, int everything) {
  const int count = Humans.figureCount;
  if (count <= 0) return figure;
  int f = figure;
  for (int n = 0; n < count; ++n) {
    f = direction ? (f + 1 >= count ? 0 : f + 1) : (f <= 0 ? count - 1 : f - 1);
    if (everything || (Humans.figures[f].flags & BODY_DRIVER)) return f;
  }
  return figure;
}

Page* OpenPlayerPage(Page* owner, int firstStart) {
  PlayerPage* p = new PlayerPage{};
  p->Init(owner, PlayerPageStep, firstStart ? PlayerPageInput : Page::DefaultKey, firstStart ? "garage" : nullptr,
          0);
  p->FirstStart = firstStart;
  CopyText(p->Name, LocalPlayer.name, PROFILE_NAME_BYTES + 1);
  // An index outside the loaded figures becomes 0. With no figures loaded it is 0 as well, and
  // PreparePreview then prepares nothing.
  if (PlayerProfile.driverFigure < 0 || PlayerProfile.driverFigure >= Humans.figureCount)
    PlayerProfile.driverFigure = 0;
  p->FigureAtOpen = PlayerProfile.driverFigure;
  p->PreviewSkeleton = -1;
  PreparePreview(p);
  LoadPreviewHelmet(p);
  RebuildProfileList(p);
  p->Languages.Scan("data\\language\\*.txt", FILE_ORDER_NAME, 32, "help", 1);
  p->DriverPositionAtOpen = PlayerProfile.driverPosition;
  memcpy(p->Plate, LocalPlayer.plate, 8);
  // The plate is copied as eight bytes that need not include an end, so the ninth byte supplies
  // it.
  p->Plate[8] = 0;
  // Recorded after the figure has been brought into range, so that correction is already part of
  // the old state.
  p->OldInfo.MakeLocal();
  CurrentPlayerPage = p;
  SetInputFocus(p);
  return p;
}

int PlayerPageInput(Page* page, int kind, void* data) {
  // The first-start form: keys belong to the wizard.
  if (kind == 2) return HandleControlEvent(page, (const MouseStateRecord*)data);
  return 0;
}

Page* PlayerPageStep(Page* page) {
  PlayerPage* p = (PlayerPage*)page;
  if (!p->IsOpen) {
    if (!ApplyPlayerChange(p, p->OldInfo)) {
      // The session cannot take the change now: the page stays.
      p->IsOpen = 1;
      SetInputFocus(p->Child ? p->Child : p);
      return p;
    }
    if (!p->FirstStart) SaveAllSettings();
    FreePage(p);
    return nullptr;
  }
  p->StepChild();
  // A closed page is handled above even when drawing is skipped; the preview below is brought up
  // to date only on drawn frames.
  if (SkipDrawing) return p;
  if (RunMode == 0 && !p->Child) {
    // Over the menus' plain background the figure is drawn now; over the race
    // it waits for the race's scene and is drawn on it. A popup (the name or
    // plate entry, a file selector) covers the page: the figure would show
    // through its translucent box.
    if (TopBackgroundMode() == 0) DrawPlayerPreview();
    else PendingSceneCallback = DrawPlayerPreview;
  }
  if (!p->Child) AddRows(p);
  // Done after drawing, so a new figure appears one frame later. DrawPlayerPreview goes by
  // p->Figure, not the profile, so mesh and poses belong together in the meantime.
  if (PlayerProfile.driverFigure != p->Figure) PreparePreview(p);
  return p;
}

void PlayerRenamed(Page* page, const char* text, int) {
  PlayerPage* p = (PlayerPage*)page;
  char name[PROFILE_NAME_BYTES + 1];
  CopyText(name, text ? text : "", sizeof name);
  if (!name[0]) {
    ShowMessageBox(p, Texts[TX_3A_NOSVNONM]);
    return;
  }
  char old[PROFILE_NAME_BYTES + 1];
  CopyText(old, LocalPlayer.name, sizeof old);
  // Windows file names ignore case, so "Bob" and "BOB" are one file. The test for an existing
  // profile is skipped then, as it would find the player's own file.
  const bool sameFile = strcasecmp(name, old) == 0;
  if (!sameFile && ProfileExists(name)) {
    ShowMessageBox(p, Texts[TX_3G_PLYEXIST]);
    return;
  }
  // Saved under the new name first: the old file goes only once the new one
  // is written, so a failed save loses nothing.
  char oldPath[64], newPath[64];
  ProfileFilePath(old, oldPath, sizeof oldPath);
  ProfileFilePath(name, newPath, sizeof newPath);
  SetPlayerName(name);
  if (!SavePlayerFile()) {
    // The old name goes back in, so later saves still reach the file that exists.
    SetPlayerName(old);
    ShowMessageBox(p, Texts[TX_3E_KBNOSAVE]);
    return;
  }
  if (!sameFile) {
    // The old name is empty after the last profile was deleted, and then there is no file to
    // remove.
    if (old[0]) SysDeleteFile(oldPath);
  } else if (strcmp(name, old) != 0) {
    // Only the letter case changed: the one file takes the new spelling.
    std::string temporary = std::string(newPath) + ".ren~";
    // Goes through a temporary name because both spellings mean the same file. If the first step
    // fails the second is not tried, and the file keeps its old spelling.
    if (SysRenameFile(oldPath, temporary.c_str())) SysRenameFile(temporary.c_str(), newPath);
  }
  CopyText(p->Name, name, sizeof p->Name);
  RebuildProfileList(p);
}

void PlayerCreated(Page* page, const char* text, int) {
  PlayerPage* p = (PlayerPage*)page;
  char name[PROFILE_NAME_BYTES + 1];
  CopyText(name, text ? text : "", sizeof name);
  if (!name[0]) {
    ShowMessageBox(p, Texts[TX_3A_NOSVNONM]);
    return;
  }
  if (ProfileExists(name)) {
    ShowMessageBox(p, Texts[TX_3G_PLYEXIST]);
    return;
  }
  // The current player is saved while the name is still the old one. Only then is the profile
  // reset, the new name set and a second save made, which creates the new file.
  SavePlayerFile();
  ResetPlayerProfile();
  SetPlayerName(name);
  SavePlayerFile();
  memcpy(p->Plate, LocalPlayer.plate, 8);
  p->Changed = 1;
  LoadPreviewHelmet(p);
  RebuildProfileList(p);
}

void PlayerProfileChosen(Page* page, int, int index) {
  PlayerPage* p = (PlayerPage*)page;
  if (index < 0 || index >= p->Profiles.count) return;
  char chosen[PROFILE_NAME_BYTES + 1];
  CopyText(chosen, p->Profiles.entries[index].name, sizeof chosen);
  // Saved under the old name first; the new name set next tells LoadPlayerFile what to read. In
  // the other order the current settings would overwrite the chosen profile.
  SavePlayerFile();
  SetPlayerName(chosen);
  LoadPlayerFile();
  memcpy(p->Plate, LocalPlayer.plate, 8);
  p->Plate[8] = 0;
  p->Changed = 1;
  LoadPreviewHelmet(p);
  RebuildProfileList(p);
}

void PlayerDeleteConfirmed(Page* page, intptr_t, intptr_t) {
  PlayerPage* p = (PlayerPage*)page;
  char path[64];
  ProfileFilePath(LocalPlayer.name, path, sizeof path);
  SysDeleteFile(path);
  // With the name gone, the save at the start of PlayerProfileChosen cannot write the deleted file
  // anew. If no other profile is left, the name stays empty.
  memset(LocalPlayer.name, 0, sizeof LocalPlayer.name);
  RebuildProfileList(p);
  // Entry 0 is the first in the list's FILE_ORDER_NEWEST order.
  if (p->Profiles.count > 0) PlayerProfileChosen(p, 0, 0);
}

void PlayerHelmetChosen(Page* page, const char* name, int) {
  PlayerPage* p = (PlayerPage*)page;
  // The first four characters are dropped from the file's name, so "HEL_ABC" is stored as "ABC". A
  // name of four characters or fewer would leave nothing and is ignored.
  if (!name || strlen(name) <= 4) return;
  CopyText(PlayerProfile.helmetName, name + 4, sizeof PlayerProfile.helmetName);
  p->Changed = 1;
  LoadPreviewHelmet(p);
}

void PlayerPlateEntered(Page* page, const char* text, int) {
  PlayerPage* p = (PlayerPage*)page;
  memset(p->Plate, 0, sizeof p->Plate);
  // At most eight bytes are copied into the nine that were just zeroed, so the text stays
  // terminated. A null text clears the plate.
  strncpy(p->Plate, text ? text : "", 8);
  memcpy(LocalPlayer.plate, p->Plate, 8);
}

// Does nothing without an open page. A rebuild picks the pose anew, so the figure may stand
// differently afterwards.
void RebuildPlayerPreviewGraphics() {
  if (!CurrentPlayerPage) return;
  PreparePreview(CurrentPlayerPage);
  LoadPreviewHelmet(CurrentPlayerPage);
}

void DrawPlayerPreview() {
  PlayerPage* p = CurrentPlayerPage;
  if (!p || SkipDrawing) return;
  // The preview borrows the global view state: the field of view, the sun direction and the
  // current view are put back at the end, so that drawing after it is not affected.
  const float savedFov = FovTangent;
  const FixedVector savedSun = PreviewView.sunDirection;
  View* savedView = CurrentView;
  CurrentView = &PreviewView;
  FixedMatrix m;
  FixedRotationFromTwoAngles(&m, 0, 1456);
  FixedVector direction;
  FixedMatMulVec(m, {0, FIXED_ONE, 0}, &direction);
  const Fixed d = MetresToFixed(WideView ? 9.0f : 3.0f);
  PreviewView.direction = direction;
  PreviewView.cameraDistance = d;
  // A product of two fixed-point values has to be divided by 65536 again, and needs 64 bits before
  // that: 65536 * 196608 is 12884901888, which becomes 196608.
  PreviewView.position = {(Fixed)((int64_t)direction.x * d / 65536), (Fixed)((int64_t)direction.y * d / 65536),
                          (Fixed)((int64_t)direction.z * d / 65536)};
  FixedRotationFromTwoAngles(&m, 41870, 10922);
  FixedMatMulVec(m, {0, FIXED_ONE, 0}, &PreviewView.sunDirection);
  SunHeadingCos = std::cos(4.014236f);
  SunHeadingSin = std::sin(4.014236f);
  FovTangent = 1.5f;
  // Must follow the changes to PreviewView and FovTangent, so that the axes used below match them.
  UpdateViewAxes();
  // Without poses or a valid figure nothing is drawn, but the restoring at the end still runs.
  if (p->PreviewPoses && p->Figure >= 0 && p->Figure < Humans.figureCount &&
      p->PreviewPartCount > 0) {
    const DriverFigure& figure = Humans.figures[p->Figure];
    if (figure.meshes[0]) {
      FixedMatrix turn, scale, placed;
      // A full turn is 0x10000, so 0xE000 is 315 degrees, an eighth of a turn the other way.
      FixedRotationZ(&turn, 0xE000);
      // A scale of zero or less in the figure's data is taken as 1, or the figure would vanish or
      // be mirrored.
      FixedMatrixScaledIdentity(&scale, MetresToFixed(figure.scale > 0.0f ? figure.scale : 1.0f));
      FixedMatMul(turn, scale, &placed);
      FixedFrame world, frame;
      // The figure stands to the right, above its arrows and the helmet
      // button: in the middle of the view it hid the rows' values.
      FixedFrameSet(&world, placed, {MetresToFixed(-2.45f), MetresToFixed(-1.0f), MetresToFixed(-0.1f)});
      FixedFrameCompose(ViewFrame, world, &frame);
      std::vector<FixedFrame> parts((size_t)p->PreviewPartCount);
      for (int i = 0; i < p->PreviewPartCount; ++i)
        parts[(size_t)i] = {p->PreviewPoses[i].rotation, p->PreviewPoses[i].position};
      figure.meshes[0]->DrawSkinned(frame, parts.data(), p->PreviewPartCount);
      if (figure.flags & BODY_DRIVER) {
        // The helmet rides on the first part, turned half a turn about x.
        FixedFrame turned, on;
        FixedMatrix half;
        FixedRotationX(&half, 0x8000);
        // The first part always exists here, because the test above requires a part count greater
        // than 0.
        FixedMatMul(parts[0].matrix, half, &turned.matrix);
        turned.origin = parts[0].origin;
        FixedFrameCompose(frame, turned, &on);
        DrawHelmetMesh(&p->Helmet, 0, on);
      }
    }
  }
  FovTangent = savedFov;
  PreviewView.sunDirection = savedSun;
  CurrentView = savedView;
  // Works the axes out again for the view that is back in place; there may have been none.
  if (CurrentView) UpdateViewAxes();
}
