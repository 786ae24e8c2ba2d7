/*
 * Checks that a message box request can be taken just once, carries its page and its joined text,
 * and also appears on the message lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/messagebox.h"
#include "core/messages.h"

TEST(MessageBoxRequest, IsKeptUntilTakenAndShownOnTheMessageLines) {
  ClearMessageLines();
  MessageBoxRequest request;
  EXPECT_EQ(TakeMessageBoxRequest(&request), 0);

  // The page is only compared here, never dereferenced, so a made-up address will do. The two
  // texts are joined with one space.
  Page* owner = reinterpret_cast<Page*>(0x10);
  ShowMessageBox2(owner, "Could not open file :", "data\\misc\\x.txt");
  ASSERT_EQ(TakeMessageBoxRequest(&request), 1);
  EXPECT_EQ(request.page, owner);
  EXPECT_STREQ(request.text, "Could not open file : data\\misc\\x.txt");
  EXPECT_STREQ(CurrentLines[0].text, "Could not open file : data\\misc\\x.txt");
  EXPECT_EQ(TakeMessageBoxRequest(&request), 0);  // answered once

  // An over-long text is cut to the request's size, never past it.
  std::string longText(1000, 'x');
  ShowMessageBox(nullptr, longText.c_str());
  ASSERT_EQ(TakeMessageBoxRequest(&request), 1);
  EXPECT_EQ(strlen(request.text), (size_t)MESSAGE_BOX_TEXT_BYTES - 1);
}
