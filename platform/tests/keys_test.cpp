// The virtual-key codes of a PC keyboard's keys.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/unix/sdlkeys.h"
#include "platform/window.h"

namespace {

// The key code a US layout gives the key.
SDL_Keycode UsKey(SDL_Scancode scancode) {
  // Letter scancodes run from A to Z without gaps, and SDL's key codes for letters are lower-case
  // ASCII: Q lies 16 after A and gives 'q'.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'a' + (scancode - SDL_SCANCODE_A);
  // SDL puts the scancode of 0 after that of 9, so 0 needs a line of its own; this sum would turn
  // it into '1' + 9, which is ':'.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  // Gives the scancode with SDL's marker bit set, not a character. Keys such as Return or the
  // semicolon, whose real SDL key codes are characters, therefore reach SdlVirtualKey without one,
  // and their expected codes have to follow from the scancode.
  return SDL_SCANCODE_TO_KEYCODE(scancode);
}

TEST(VirtualKeys, EveryKeyOfAPcKeyboardHasItsCode) {
  // Letters and digits expect their upper-case ASCII value. The left and right Shift, Ctrl and Alt
  // keys share one code per pair (16, 17, 18), while the two GUI keys stay apart as 91 and 92.
  // Keypad Enter gives 13 like the main Enter key.
  const struct {
    SDL_Scancode scancode;
    int expected;
  } cases[] = {
      {SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_Z, 'Z'}, {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_0, '0'},
      {SDL_SCANCODE_F1, VK_F1}, {SDL_SCANCODE_F12, VK_F12}, {SDL_SCANCODE_F24, VK_F24},
      {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_BACKSPACE, 8},
      {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_SPACE, 32}, {SDL_SCANCODE_CAPSLOCK, 20},
      {SDL_SCANCODE_LSHIFT, 16}, {SDL_SCANCODE_RSHIFT, 16}, {SDL_SCANCODE_LCTRL, 17},
      {SDL_SCANCODE_RCTRL, 17}, {SDL_SCANCODE_LALT, 18}, {SDL_SCANCODE_RALT, 18},
      {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RGUI, 92}, {SDL_SCANCODE_APPLICATION, 93},
      {SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_PAGEDOWN, 34}, {SDL_SCANCODE_END, 35},
      {SDL_SCANCODE_HOME, 36}, {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_UP, 38},
      {SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_DOWN, 40}, {SDL_SCANCODE_PRINTSCREEN, 44},
      {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_PAUSE, 19},
      {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_NUMLOCKCLEAR, 144},
      {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_9, 105}, {SDL_SCANCODE_KP_MULTIPLY, 106},
      {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PERIOD, 110},
      {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_KP_ENTER, 13},
      {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_COMMA, 188},
      {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
      {SDL_SCANCODE_GRAVE, 192}, {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
      {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
      {SDL_SCANCODE_NONUSBACKSLASH, 226},
  };
  for (const auto& c : cases) {
    SDL_Keycode sym = UsKey(c.scancode);
    // The last argument is the Num Lock state; with it on, the keypad rows expect digits (96 for
    // 0, 105 for 9) and 110 for the point.
    EXPECT_EQ(SdlVirtualKey(c.scancode, sym, true), c.expected) << SDL_GetScancodeName(c.scancode);
  }
}

TEST(VirtualKeys, TheLayoutDecidesLettersAndNumLockTheKeypad) {
  // A French keyboard: the key in the Q place prints A; its top row prints
  // symbols but still gives the digits.
  EXPECT_EQ(SdlVirtualKey(SDL_SCANCODE_Q, 'a', true), 'A');
  EXPECT_EQ(SdlVirtualKey(SDL_SCANCODE_1, '&', true), '1');
  // Num Lock off: the keypad's navigation keys.
  const struct {
    SDL_Scancode scancode;
    int expected;
  } keypad[] = {{SDL_SCANCODE_KP_7, VK_HOME}, {SDL_SCANCODE_KP_8, VK_UP}, {SDL_SCANCODE_KP_9, VK_PRIOR},
                {SDL_SCANCODE_KP_4, VK_LEFT}, {SDL_SCANCODE_KP_5, VK_CLEAR}, {SDL_SCANCODE_KP_6, VK_RIGHT},
                {SDL_SCANCODE_KP_1, VK_END}, {SDL_SCANCODE_KP_2, VK_DOWN}, {SDL_SCANCODE_KP_3, VK_NEXT},
                {SDL_SCANCODE_KP_0, VK_INSERT}, {SDL_SCANCODE_KP_PERIOD, VK_DELETE}};
  // The key code carries no Num Lock state, so only the false passed here changes the answer:
  // keypad 0, which gave 96 in the test above, must now give VK_INSERT.
  for (const auto& k : keypad)
    EXPECT_EQ(SdlVirtualKey(k.scancode, UsKey(k.scancode), false), k.expected)
        << SDL_GetScancodeName(k.scancode);
}

}  // namespace
