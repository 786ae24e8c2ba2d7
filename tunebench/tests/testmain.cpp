// Tunebench's test programs: a Qt application without a screen, so the form
// can be built and driven; nothing waits on a modal box.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tools/testing/writablepages.h"

int main(int argc, char** argv) {
  MapWritableSegmentsAtExit();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
