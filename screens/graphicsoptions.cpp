/*
 * Lays out the graphics page and applies what its rows change. Build places the rows by row number
 * and hands the last five to CardRows. The sliders and choice rows are given pointers to Config
 * and CardConfig fields, and the callbacks then carry out what a changed field calls for, such as
 * reloading textures or rebuilding the world. The adapter, vertex shading and depth Buttons only
 * record a choice in CardConfig. Mip bias alone is edited in the page's own copy and carried to
 * Config by LodUpdate.
 */
#include "screens/graphicsoptions.h"

#include <cstdio>

#include "core/app.h"
#include "core/cardconfig.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/devicecaps.h"
#include "graphics/texture.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/popups.h"
#include "world/lightmap.h"
#include "world/world.h"

namespace {

// The position in this table is the depth index used throughout: by DepthClassAvailable, by
// CardConfig.zbdSelect and by the Button value. Index 2, for example, stands for 24 bits.
constexpr int DEPTH_BITS[4] = {15, 16, 24, 32};
constexpr int ADAPTER_BUTTON = -1;

const TextReference NoYes[2] = {&Texts[TX_3A_SMLNOBRK], &Texts[TX_3A_SMLYSBRK]};
const TextReference ShadowChoices[3] = {&Texts[TX_3A_SMALLOFF], &Texts[TX_3A_OPTLORES], &Texts[TX_3A_OPTHIRES]};
const TextReference MirrorAll[3] = {&Texts[TX_3A_SMALLOFF], &Texts[TX_3A_MIRRINFO], &Texts[TX_3A_SMALLALL]};
// A named pointer is needed because the choice tables hold addresses of text pointers, which a
// bare literal cannot supply.
const char* const SceneryText = "scenery";
const TextReference SimpleTrackChoices[3] = {&Texts[TX_3A_SMALLOFF], &SceneryText, &Texts[TX_3A_SMALLALL]};

const Colour* Lit(bool on) { return on ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected; }

// Shared by the user detail slider and the mip bias slider, so moving either one refreshes both
// results. The scale is a reciprocal: a detail of 0.25 gives 4 and 1.0 gives 1. The slider's lower
// end of 0.25 keeps the divisor off zero.
void LodUpdate(Page* page, int, int) {
  Config.biasMip = static_cast<GraphicsOptions*>(page)->BiasMip;
  ScreenScale = 1.0f / Config.userLod;
}
void ShadowChanged(Page* page, int, int) { GraphicsShadowCheck(page); }
void HalfTextureChanged(Page* page, int, int) { GraphicsTextureReload(page); }
void SimpleTrackChanged(Page*, int, int) { GraphicsSimpleTrackChanged(); }
void HazeChanged(Page*, int, int) { GraphicsHazeChanged(); }

// An index outside the listed adapters leaves the stored choice as it was.
void AdapterChosen(Page*, intptr_t, int index) {
  if (index >= 0 && index < AdapterCount && index < MAX_ADAPTERS) CardConfig.adapterSelect = index;
}

// Fills the page's two arrays and shows them as a list. They are members, not locals, so the
// pointers handed to the box still hold after this returns. The count is capped at the arrays'
// size.
void AdapterClicked(Page* page, int, int) {
  auto* g = static_cast<GraphicsOptions*>(page);
  const int count = AdapterCount < MAX_ADAPTERS ? AdapterCount : MAX_ADAPTERS;
  for (int i = 0; i < count; ++i) {
    g->AdapterNames[i] = Adapters[i].identifier.description;
    g->AdapterItems[i] = &g->AdapterNames[i];
  }
  ShowChoiceBox(g, AdapterChosen, Texts[TX_3G_SELADRES], g->AdapterItems, count, 0);
}

// Shows a choice that can't be taken: with no page and no callback, a press has nothing to call.
void DeadButton(float x1, float y1, float x2, float y2, const char* text) {
  AddButton(nullptr, x1, y1, x2, y2, 0, text, 0, 0, BT_LABEL, &InterfaceColours.TextUnavailable, nullptr);
}

// Uses five rows from the given one on. Labels here tell what is running now, while the lit Button
// tells what is stored, so the two can differ after a click.
void CardRows(GraphicsOptions* g, float row) {
  const RowLayout& l = *CurrentRowLayout;
  const AdapterRecord* adapter = CurrentAdapterInfo();
  // The adapter.
  float y = OptionRowTop(row);
  const char* name = adapter ? adapter->identifier.description : "";
  // With fewer than two adapters there is nothing to choose, so the name becomes a plain label.
  if (AdapterCount >= 2)
    AddButtonCodepage0(g, l.LabelX1, y, l.ControlX2, y + OPTION_ROW, ADAPTER_BUTTON, name, 0, 0, BT_TEXT,
                       &InterfaceColours.TextUnselected, AdapterClicked);
  else
    AddButtonCodepage0(nullptr, l.LabelX1, y, l.ControlX2, y + OPTION_ROW, 0, name, 0, 0, BT_LABEL,
                       &InterfaceColours.TitleGrey, nullptr);

  // Hardware vertex shading.
  y = OptionRowTop(row + 1);
  snprintf(g->HvsLabel, sizeof g->HvsLabel, Texts[TX_3E_HVSOPT_S],
           UseHardwareShaders ? Texts[TX_3A_ON_BUTTN] : Texts[TX_3A_OFF_BUTT]);
  OptionLabel(l.LabelX1, y, l.LabelX2, y + OPTION_ROW, g->HvsLabel, &InterfaceColours.TextUnselected);
  const float middle = (l.ControlX1 + l.ControlX2) * 0.5f;
  AddButton(g, l.ControlX1, y, middle, y + OPTION_ROW, 0, Texts[TX_3A_OFF_BUTT], 0, 0, BT_TEXT,
            Lit(CardConfig.useHvs == 0), GraphicsHvsClicked);
  // On can be pressed only if the current adapter has hardware shaders; Off stays available either
  // way.
  if (adapter && adapter->hardwareShaders)
    AddButton(g, middle, y, l.ControlX2, y + OPTION_ROW, 1, Texts[TX_3A_ON_BUTTN], 0, 0, BT_TEXT,
              Lit(CardConfig.useHvs != 0), GraphicsHvsClicked);
  else
    DeadButton(middle, y, l.ControlX2, y + OPTION_ROW, Texts[TX_3A_ON_BUTTN]);

  // The depth buffer.
  y = OptionRowTop(row + 2);
  const DisplayModeRecord* mode = CurrentDisplayMode();
  snprintf(g->DepthLabel, sizeof g->DepthLabel, Texts[TX_3E_ZBDOPT_D], mode ? DepthFormatBits(mode->depthFormat) : 0);
  OptionLabel(l.LabelX1, y, l.LabelX2, y + OPTION_ROW, g->DepthLabel, &InterfaceColours.TextUnselected);
  const float quarter = (l.ControlX2 - l.ControlX1) * 0.25f;
  for (int i = 0; i < 4; ++i) {
    // The last Button ends exactly at the column's edge instead of at a sum of rounded quarters.
    const float x1 = l.ControlX1 + quarter * (float)i, x2 = i == 3 ? l.ControlX2 : x1 + quarter;
    snprintf(g->DepthTexts[i], sizeof g->DepthTexts[i], "%d", DEPTH_BITS[i]);
    if (DepthClassAvailable[i])
      AddButton(g, x1, y, x2, y + OPTION_ROW, i, g->DepthTexts[i], 0, 0, BT_TEXT, Lit(i == CardConfig.zbdSelect),
                GraphicsDepthClicked);
    else
      DeadButton(x1, y, x2, y + OPTION_ROW, g->DepthTexts[i]);
  }

  ChoiceRow(g, Texts[TX_3A_SMPLTOPT], OptionRowTop(row + 3), &CardConfig.simpleTrack, 3, SimpleTrackChoices,
            SimpleTrackChanged, nullptr, UseHardwareShaders && CardConfig.simpleTrack != 0);
  CycleRow(g, Texts[TX_3E_HAZETEXT], OptionRowTop(row + 4), &CardConfig.useHaze, 2, NoYes, HazeChanged, nullptr, 0);
}

// Row numbers are fixed by hand: a new row means shifting those after it, as well as the first row
// passed to CardRows.
void Build(OptionPage* page) {
  auto* g = static_cast<GraphicsOptions*>(page);
  SliderRow(g, Texts[TX_3A_USRLDVAL], OptionRowTop(0), &Config.userLod, 0.25f, 1.0f, nullptr, LodUpdate);
  SliderRow(g, Texts[TX_3A_DSTLDVAL], OptionRowTop(1), &Config.smokeLod, 0.25f, 1.0f, nullptr, nullptr);
  SliderRow(g, Texts[TX_3A_MIRLDVAL], OptionRowTop(2), &Config.mirrorLod, 0.1f, 0.3f, nullptr, nullptr);
  CycleRow(g, Texts[TX_3A_WIDTHLOD], OptionRowTop(3), &Config.widthAffectsLod, 2, NoYes, nullptr, nullptr, 0);
  CycleRow(g, Texts[TX_3E_TRACKLOD], OptionRowTop(4), &Config.useTrackLod, 2, NoYes, nullptr, nullptr, 0);
  // Edits the page's copy; LodUpdate writes it to Config.biasMip.
  SliderRow(g, Texts[TX_3A_MBIASVAL], OptionRowTop(5), &g->BiasMip, -4.0f, 0.0f, nullptr, LodUpdate);
  ChoiceRow(g, Texts[TX_3A_SHTYPOPT], OptionRowTop(6), &Config.shadowMode, 3, ShadowChoices, ShadowChanged, nullptr,
            0);
  ChoiceRow(g, Texts[TX_3A_SMPLWOPT], OptionRowTop(7), &Config.lowResWheels, 3, MirrorAll, nullptr, nullptr, 0);
  ChoiceRow(g, Texts[TX_3A_NOTREOPT], OptionRowTop(8), &Config.noTrees, 3, MirrorAll, nullptr, nullptr, 0);
  ChoiceRow(g, Texts[TX_3A_NOFLGOPT], OptionRowTop(9), &Config.noFlags, 3, MirrorAll, nullptr, nullptr, 0);
  ChoiceRow(g, Texts[TX_3G_NORBROPT], OptionRowTop(10), &Config.noRubber, 3, MirrorAll, nullptr, nullptr, 0);
  CycleRow(g, Texts[TX_3A_ENDITOPT], OptionRowTop(11), &Config.enableDither, 2, NoYes, nullptr, nullptr, 0);
  CycleRow(g, Texts[TX_3A_ENMIPOPT], OptionRowTop(12), &Config.enableMipFilter, 2, NoYes, nullptr, nullptr, 0);
  CycleRow(g, Texts[TX_3A_HLFTEXRS], OptionRowTop(13), &Config.halfTexRes, 2, NoYes, HalfTextureChanged, nullptr, 0);
  // Bytes to megabytes: 67108864 bytes give 64. The text sits at the right of the half texture
  // row, not on a row of its own.
  snprintf(g->MemoryText, sizeof g->MemoryText, Texts[TX_3G_TEXMEMMB],
           (double)TotalTextureBytes() / 1048576.0);
  OptionLabel(0.25f, OptionRowTop(13), 0.95f, OptionRowTop(14), g->MemoryText, &InterfaceColours.TextUnselected);
  CardRows(g, 15);
}

}  // namespace

// Counts depth bits only, so a 24-bit format with stencil bits still gives 24.
int DepthFormatBits(uint32_t format) {
  switch (format) {
    case FMT_D32: return 32;
    case FMT_D15S1: return 15;
    case FMT_D24S8: case FMT_D24X8: case FMT_D24X4S4: return 24;
    case FMT_D16: return 16;
    default: return 0;
  }
}

// The probe may alter Config.shadowMode, and the message appears only if it did. The size is
// chosen after the probe so that it follows the mode finally in force: 32 for mode 1, 64 for the
// others.
void GraphicsShadowCheck(Page* page) {
  const int before = Config.shadowMode;
  ProbeCardCaps();
  if (Config.shadowMode != before) ShowMessageBox(page, Texts[TX_3A_CRDNOSHD]);
  ShadowTextureSize = Config.shadowMode == 1 ? 32 : 64;
}

// Full-size textures need TextureCompress. Without it the option is put back to 1 and a message
// shown, with nothing released. Otherwise the light map and resources go first and are then
// rebuilt at the new size.
void GraphicsTextureReload(Page* page) {
  if (Config.halfTexRes || TextureCompress) {
    DestroyWorldLightMap();
    // The menus go on drawing: the release keeps what drawing needs.
    RenderEngine::ReleaseResources(1);
    RebuildAfterDeviceReset();
  } else {
    Config.halfTexRes = 1;
    ShowMessageBox(page, Texts[TX_3G_CRDNOFTX]);
  }
}

// Without a world there is nothing to rebuild, and the setting simply stays stored. Choice 2 frees
// the batches and leaves them unbuilt; 0 and 1 build them again.
void GraphicsSimpleTrackChanged() {
  World* world = CurrentWorld;
  if (!world) return;
  world->FreeBatches();
  if (CardConfig.simpleTrack != 2) world->BeginRebuild(0);
}

void GraphicsHazeChanged() {
  UseHaze = CardConfig.useHaze > 0 ? 1 : 0;
  RenderEngine::ResetDevice();
}

// The message appears only while the stored choice differs from what is running, so clicking back
// to the running state is silent.
void GraphicsHvsClicked(Page* page, int, int value) {
  CardConfig.useHvs = value ? 1 : 0;
  if (CardConfig.useHvs != (UseHardwareShaders ? 1 : 0)) ShowMessageBox(page, Texts[TX_3E_RSZVRHVS]);
}

// Stores the index, not the bit count, and ignores values outside 0..3.
void GraphicsDepthClicked(Page* page, int, int value) {
  if (value < 0 || value > 3) return;
  CardConfig.zbdSelect = value;
  if (value != DepthFormatChoice) ShowMessageBox(page, Texts[TX_3E_RSZVRZBD]);
}

Page* OpenGraphicsOptions(Page* owner) {
  auto* g = CreateOptionPage<GraphicsOptions>(owner, &Texts[TX_3A_TIT_GRFX], Build, nullptr);
  // Must be set before a slider moves: LodUpdate copies this field to Config even when only the
  // detail slider changed, and would otherwise overwrite the stored bias.
  g->BiasMip = Config.biasMip;
  return g;
}
