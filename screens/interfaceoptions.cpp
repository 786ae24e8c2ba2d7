/*
 * Builds an option page whose rows edit the shared InterfaceColours record through pointers to its
 * fields. OpenInterfaceOptions hands Build to CreateOptionPage, and the two opacity rows also
 * refresh the alpha words through a callback.
 */
#include "screens/interfaceoptions.h"

#include "ui/buttons.h"
#include "ui/interfacecolours.h"

namespace {

const char* const Title = "Interface";

void OpacityChanged(Page*, int, int) { UpdateInterfaceAlphaWords(); }

// The Back button passes this handler, while both samples pass null, so their value of 0 does not
// close the page.
void Clicked(Page* page, int, int value) {
  if (value == 0) page->Close();
}

void Build(OptionPage* page) {
  // This must stay a reference: the rows are given the addresses of these fields, and a local copy
  // would die when Build returns.
  InterfaceColoursRecord& c = InterfaceColours;
  SliderRow(page, "Big button opacity %.2f", -0.72f, &c.BigOpacity, 0.0f, 1.0f, nullptr, OpacityChanged);
  // A slider takes 0.06 of height and a colour row 0.12, so inserting a row means shifting the
  // rows below it.
  ColourRow(page, "Big button colour", -0.66f, &c.BigCol, 0, 255, nullptr, nullptr);
  ColourRow(page, "Big button text", -0.54f, &c.BigText, 0, 255, nullptr, nullptr);
  SliderRow(page, "Button opacity %.2f", -0.42f, &c.ButtonOpacity, 0.0f, 1.0f, nullptr, OpacityChanged);
  ColourRow(page, "Button colour", -0.36f, &c.ButtonCol, 0, 255, nullptr, nullptr);
  ColourRow(page, "Text unselected", -0.24f, &c.TextUnselected, 0, 255, nullptr, nullptr);
  ColourRow(page, "Text selected", -0.12f, &c.TextSelected, 0, 255, nullptr, nullptr);
  ColourRow(page, "Text unavailable", 0.0f, &c.TextUnavailable, 0, 255, nullptr, nullptr);
  ColourRow(page, "Text string", 0.12f, &c.TextString, 0, 255, nullptr, nullptr);
  ColourRow(page, "Title colour", 0.24f, &c.TitleGrey, 0, 255, nullptr, nullptr);
  ColourRow(page, "Button green", 0.36f, &c.ButtonGreen, 0, 255, nullptr, nullptr);
  ColourRow(page, "Button red", 0.48f, &c.ButtonRed, 0, 255, nullptr, nullptr);
  ColourRow(page, "Button alternate", 0.60f, &c.ButtonAlt, 0, 255, nullptr, nullptr);
  // The samples show the colours being edited; clicking them does nothing.
  AddButton(page, 0.6f, 0.71f, 0.95f, 0.77f, 1, "Test button", 0, 0, BT_TEXT, &c.TextUnselected, nullptr);
  AddButton(page, 0.6f, 0.83f, 0.95f, 0.95f, 1, "Big button", 0, 0, BT_TEXT_ARG, &c.BigText, nullptr);
  BackButtonOk(page, 0, Clicked);
}

}  // namespace

Page* OpenInterfaceOptions(Page* owner) {
  return CreateOptionPage<InterfaceOptions>(owner, &Title, Build, nullptr);
}
