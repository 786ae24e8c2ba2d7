// The actions behind the setup screen's Buttons, and the few the typed
// commands join, spectate and ai call. None changes the race options or the
// driver list directly: each checks that the action is allowed now and sends
// a game packet that every machine applies when it comes back.
#pragma once

struct Page;

void SetReadyButton(Page* owner, int a, int value);
// 0 leave or end (asks), 1 leave or end, 2 garage, 3 track, 4 player.
void SetupAction(Page* owner, int a, int value);
// 0 join, 1 swap.
void JoinOrSwap(Page* owner, int a, int value);
void AddAiButton(Page* owner, int a, int value);
void RemovePlayerButton(Page* owner, int a, int slotIndex);
void SkillButton(Page* owner, int a, int value);
// a is the press kind: a right-button click (2) steps by 10.
void QualifyButton(Page* owner, int a, int value);
void RaceLengthButton(Page* owner, int a, int value);
void WindButton(Page* owner, int a, int value);
void ConnectionRowClick(Page* owner, int a, int connection);
void KickButton(Page* owner, int a, int connection);
void BanButton(Page* owner, int a, int connection);
void OpenHostPanel(Page* owner, int a, int value);
void ChooseLocalSlotButton(Page* owner, int a, int slotIndex);

// The session's local slot = the slot; the preview shows its car for 4 s.
void ChooseLocalSlot(int slotIndex);
// Asks for AI driver aiIndex of the AI name table.
void AddAiDriver(int aiIndex);
// Moves CurrentAiIndex on (wrapping after 11) to a name no slot carries:
// 1 when found, 0 when all 12 names are in the race.
int PickFreeAiName();
// The typed commands join and spectate, on the setup screen.
void SetupJoin();
void SetupSpectate();
void KickBanConfirmed(int ban);

// The press kind of a right-button click.
constexpr int PRESS_RIGHT = 2;
