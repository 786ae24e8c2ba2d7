/*
 * Checks the message hook through LastPlayedSample, which PlaySample fills even while sound is
 * paused, so the test needs no open output and no loaded samples.
 */
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "core/messages.h"

TEST(MessageSounds, MessageLinesPlayTheirSampleOnceInstalled) {
  MessageSample = nullptr;
  LastPlayedSample = PlayedSample{-1, 0, 0};
  AddErrorMessage("silent");
  EXPECT_EQ(LastPlayedSample.sample, -1);

  InstallMessageSounds();
  AddInfoMessage("info");
  EXPECT_EQ(LastPlayedSample.sample, SND_SYS_MESSAGE);
  EXPECT_FLOAT_EQ(LastPlayedSample.left, 0.5f);
  AddAlertMessage("alert");
  EXPECT_EQ(LastPlayedSample.sample, SND_ERROR);
  MessageSample = nullptr;
}
