// The player page: the player's name and profiles on disk, number plate,
// driver position, units and driving aids (the language in the first-start
// form), credits, and a 3D preview of the driver figure with its helmet.
#pragma once
#include <cstdint>

#include "core/filelist.h"
#include "scene/helmet.h"
#include "state/racesession.h"
#include "ui/pages.h"

struct PartPose;

struct PlayerPage : Page {
  char Name[32];             // the player's name as the page opened
  int FigureAtOpen;
  int Figure;                // the figure the preview shows
  int PreviewSkeleton;       // -1 when no figure is prepared
  int PreviewPartCount;
  PartPose* PreviewPoses;    // owned
  HelmetSkin Helmet;
  int FirstStart;
  int Changed;               // the profile or helmet changed
  int DriverPositionAtOpen;
  PlayerInfo OldInfo;        // the local player as the page opened
  char Plate[9];
  char CreditsText[32];
  FileList Profiles;         // the other profiles, newest first
  FileList Languages;
};

// The page while it exists, null otherwise.
extern PlayerPage* CurrentPlayerPage;

Page* OpenPlayerPage(Page* owner, int firstStart);
Page* PlayerPageStep(Page* page);
int PlayerPageInput(Page* page, int kind, void* data);
void DrawPlayerPreview();

// The profile actions (button and popup callbacks; tests call them).
void PlayerRenamed(Page* page, const char* text, int tag);
void PlayerCreated(Page* page, const char* text, int tag);
void PlayerProfileChosen(Page* page, int a, int index);
void PlayerDeleteConfirmed(Page* page, intptr_t, intptr_t);
void PlayerHelmetChosen(Page* page, const char* name, int index);
void PlayerPlateEntered(Page* page, const char* text, int tag);
// Steps the figure index (direction 1 next, 0 previous) over driver figures;
// all figures with everything set. Keeps the index when no figure qualifies.
int StepDriverFigure(int figure, int direction, int everything);
// The rows shown: 1 when manual-shifting rows appear for the current aids.
int PlayerManualShifting();
