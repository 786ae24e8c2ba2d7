/*
 * Draws the host's panel during a session and follows an attempt to reach the master server. In
 * state 0 the frame step adds the rows anew each time it draws; in state 1 it shows a single
 * waiting line while WaitForMaster polls the worker's results. PanelConnectButton moves from 0 to
 * 1, and each outcome of the wait leads back to 0.
 */
#include "screens/multiplayerpanel.h"

#include <cstdio>

#include "core/app.h"
#include "core/config.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "net/bans.h"
#include "net/masterlink.h"
#include "net/masterreport.h"
#include "screens/baneditor.h"
#include "screens/hostsetup.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"

namespace {

constexpr float ROW_TOP = -0.72f;
constexpr float ROW_HEIGHT = 0.06f;
const char* const CONNECT_TEXT = "connect";

const char* const* const VisibilityTexts[3] = {&Texts[TX_3A_VIS_LOCL], &Texts[TX_3A_VIS_INET],
                                               &Texts[TX_3A_VID_HIDN]};

void OkPressed(Page* page, int, int) { page->Close(); }

void EditBansPressed(Page* page, int, int) { page->SetChild(OpenBanEditor(page)); }

// With no page and no callback the button is mere text.
void Label(float x1, float y, float x2, const char* text, const Colour* colour) {
  AddButton(nullptr, x1, y, x2, y + ROW_HEIGHT, 0, text, 0, 0, BT_LABEL, colour, nullptr);
}

// The worker's outcome, once it has one: back to the rows.
void WaitForMaster(MultiplayerPanelPage* p) {
  // An error is looked at first, then acceptance, then a worker that stopped with some other
  // result. If none of them holds, the state stays 1 and the next frame asks again. Acceptance
  // alone keeps the link as it is; the other two reset it.
  if (MasterLinkError != ME_NONE) {
    ReportMasterError(p);
    ResetMasterLink();
    p->state = 0;
  } else if (MasterReportAccepted) {
    p->state = 0;
  } else if (!MasterReportBusy() && MasterReportResult != MRR_WAITING) {
    ShowMasterReportState(p);
    ResetMasterLink();
    p->state = 0;
  }
}

void DrawRows(MultiplayerPanelPage* p) {
  const RowLayout& l = *CurrentRowLayout;
  float y = ROW_TOP;
  if (MasterReportRunning) {
    Label(l.LabelX1, y, l.LabelX2, Texts[TX_3G_AUTORECO], &ColourPaleYellow);
  } else {
    Label(l.LabelX1, y, l.LabelX2, MasterConnected ? Texts[TX_3A_YESCONNM] : Texts[TX_3A_NOTCONNM],
          &ColourPaleYellow);
    // Offered only while there is no connection and the visibility setting is not 0.
    if (Config.connToMaster != 0 && !MasterConnected)
      AddButton(p, l.ControlX1, y, l.ControlX2, y + ROW_HEIGHT, 0, CONNECT_TEXT, 0, 0, BT_TEXT,
                &InterfaceColours.TextUnselected, PanelConnectButton);
  }
  y += 2 * ROW_HEIGHT;

  // A setting outside 0 to 2 is shown as entry 0, which keeps the index inside the three texts: 5
  // and -1 both give 0. The setting itself is not changed.
  const int visibility = Config.connToMaster >= 0 && Config.connToMaster < 3 ? Config.connToMaster : 0;
  Label(l.LabelX1, y, l.LabelX2, Texts[TX_3A_VISIBILC], &InterfaceColours.TextUnselected);
  Label(l.ControlX1, y, l.ControlX2, *VisibilityTexts[visibility], &InterfaceColours.TextUnavailable);
  HelpButton(p, Texts[TX_3A_VISIBILC], y, "use_master");
  y += ROW_HEIGHT;

  // Once connected the host name rows are not offered, and a gap of 3 * 0.06 = 0.18 stands in
  // their place.
  if (!MasterConnected)
    y = HostNameRows(p, y, ROW_HEIGHT);
  else
    y += 3 * ROW_HEIGHT;
  y = HostOptionRows(p, y, nullptr, 1);

  if (BanTables.nameCount > 0)
    snprintf(p->bansText, sizeof p->bansText, Texts[TX_3A_NUM_BANS], BanTables.nameCount);
  else
    snprintf(p->bansText, sizeof p->bansText, "%s", Texts[TX_3A_ZEROBANS]);
  Label(l.LabelX1, y, l.LabelX2, p->bansText, &InterfaceColours.TextUnselected);
  AddButton(p, l.ControlX1, y, l.ControlX2, y + ROW_HEIGHT, 0, Texts[TX_3A_EDITBANS], 0, 0, BT_TEXT,
            &InterfaceColours.TextUnselected, EditBansPressed);
  // The rules and the cars in their own column at the right, from the top.
  HostFlagAndCarRows(p, ROW_TOP, ROW_HEIGHT, 1);
  BackButtonOk(p, 0, OkPressed);
}

}  // namespace

void PanelConnectButton(Page* page, int, int) {
  MultiplayerPanelPage* p = (MultiplayerPanelPage*)page;
  ResetMasterConnection();
  // State 1 is entered only when the thread has started, since without a worker the wait would
  // have nothing to follow.
  if (StartMasterReportThread()) {
    p->state = 1;
    return;
  }
  p->state = 0;
  ResetMasterLink();
  ShowMessageBoxWith(p, Texts[TX_3A_ERRMTHRD], nullptr);
}

Page* OpenMultiplayerPanel(Page* owner) {
  MultiplayerPanelPage* p = new MultiplayerPanelPage();
  p->Init(owner, MultiplayerPanelFrame, Page::DefaultKey, owner ? owner->Name : nullptr, 0);
  p->state = 0;
  SetInputFocus(p);
  return p;
}

Page* MultiplayerPanelFrame(Page* page) {
  MultiplayerPanelPage* p = (MultiplayerPanelPage*)page;
  if (!p->IsOpen) {
    delete p;
    return nullptr;
  }
  p->StepChild();
  // Polled before the return below, so the wait also ends while a child covers the panel or
  // drawing is skipped.
  if (p->state == 1) WaitForMaster(p);
  if (p->Child || SkipDrawing) return p;
  ScreenTitle(Config.gameName, 6, 1.0f, 1);
  if (p->state == 1)
    Label(-0.65f, -0.1f, 0.65f, Texts[TX_3A_CONNMAST], &InterfaceColours.TitleGrey);
  else
    DrawRows(p);
  return p;
}
