// The button list: the immediate interface. Every frame the list is emptied,
// the top-most page appends one Button per visible control, the main loop
// draws the list with the message lines, and the mouse events handled after
// drawing are matched against the list of the frame just drawn. Editable
// Buttons point at the value they edit, so a slider changes a setting in
// place and calls its callback.
#pragma once
#include <cstddef>
#include <cstdint>

struct Colour;
struct MouseStateRecord;
struct Page;

// Every clickable Button calls (owner, word a, word b); for most types a is
// the press kind or the first extra word and b the value.
typedef void (*ButtonCallback)(Page* owner, int a, int b);

// One of a Button's four words: a pointer, a number, a float or a callback,
// as its type says.
struct ButtonWord {
  union {
    void* pointer;
    intptr_t integer;
    float number;
  };
  ButtonWord() : integer(0) {}
  ButtonWord(std::nullptr_t) : integer(0) {}
  ButtonWord(int v) : integer(v) {}
  ButtonWord(unsigned v) : integer((intptr_t)v) {}
  ButtonWord(long v) : integer((intptr_t)v) {}
  ButtonWord(float v) : integer(0) { number = v; }
  ButtonWord(double v) : integer(0) { number = (float)v; }
  template <class T>
  ButtonWord(T* p) : integer(0) {
    pointer = (void*)p;
  }
  int Int() const { return (int)integer; }
  float Float() const { return number; }
  const char* Text() const { return (const char*)pointer; }
  template <class T>
  T* As() const {
    return (T*)pointer;
  }
};

// Button types.
enum ButtonTypes {
  BT_TEXT = 0, BT_BOX = 1, BT_BIG = 2, BT_TEXT_ARG = 3, BT_TITLE = 4, BT_FIELD = 5, BT_HIDDEN_FIELD = 6,
  BT_LABEL = 7, BT_LABEL_CARET = 8, BT_LABEL_RIGHT = 9, BT_FLOAT_LABEL = 10, BT_MILLI_LABEL = 11,
  BT_ANGLE_LABEL = 12, BT_TEXT_LINE = 13, BT_HIDDEN_LINE = 14, BT_CYCLE = 15, BT_TOGGLE = 16, BT_CHOICE = 17,
  BT_HELP = 18, BT_FLOAT_SLIDER = 19, BT_MILLI_SLIDER = 20, BT_ANGLE_SLIDER = 21, BT_BYTE_SLIDER = 22,
  BT_SCALED_BYTE_SLIDER = 23, BT_WORD_SLIDER = 24, BT_SCROLL_TRACK = 25, BT_BYTE_PLUS = 26, BT_BYTE_MINUS = 27,
  BT_WORD_PLUS = 28, BT_WORD_MINUS = 29, BT_FLOAT_PLUS = 30, BT_FLOAT_MINUS = 31, BT_SCROLL_UP = 32,
  BT_SCROLL_DOWN = 33, BT_SCROLL_WHEEL = 34, BT_NUMBER = 35, BT_CELL = 36, BT_SWATCH = 37, BT_INT_LABEL = 38,
  BT_TIME_LABEL = 39, BT_TIME = 40, BT_VERTICAL_CODE = 41, BT_CAR_SET = 42, BT_GLYPH = 43,
  BUTTON_TYPES = 44
};

struct Button {
  float X1, Y1, X2, Y2;    // screen units, inclusive on all sides
  ButtonWord Value, Text, Arg1, Arg2;
  uint8_t Type;
  uint8_t Sub1, Sub2, Sub3;  // types 23 and 24
  uint8_t Codepage;
  uint8_t Spare[3];
  const struct Colour* Colour;  // text colour (white when null); box colour of 1, 2 and 37
  Page* Owner;              // null: display only
  ButtonCallback Callback;
};

constexpr int BUTTON_LIMIT = 768;

enum DragKinds { DRAG_NONE = 0, DRAG_FLOAT = 1, DRAG_BYTE = 2, DRAG_WORD = 3, DRAG_SCROLL = 4 };

struct ButtonListRecord {
  int Count;
  Button Buttons[BUTTON_LIMIT];
  int BackButtonShown;   // the standard back Button was added this frame

  // The slider or scroll thumb being dragged.
  int DragKind;
  int DragStartX, DragLastX, DragStartY;   // pixels
  void* DragValue;                         // float, byte or 16-bit value
  float DragSavedFloat;
  int DragSavedInt;
  float DragMinimum, DragMaximum;          // float range
  int DragIntMinimum, DragIntMaximum;      // integer range
  int DragPixels;                          // the slider's width
  int* DragIndex;                          // scroll: the first visible index
  int DragStartIndex, DragFirst, DragEnd, DragTotal;
  float DragThumbPixels;
  Page* DragOwner;
  ButtonCallback DragCallback;

  // Copy and paste between Buttons.
  int ClipInt;
  float ClipFloat;
  uint8_t ClipColour[4];

  // The last press on a clickable Button: its kind (0 none) and where.
  int PressKind;
  float PressX, PressY;
};
extern ButtonListRecord ButtonList;
// Set while the race interface is hidden (the race's H key).
extern int InterfaceHidden;

// The Button a typed value goes to: copied when its entry opens, as the list
// is emptied every frame.
extern Button TypedValueButton;
// A copy of the Button whose click is being answered, for callbacks that need
// its pointers (a callback's two words are ints).
extern Button ActingButton;

void ClearButtons();
void AddButton(Page* owner, float x1, float y1, float x2, float y2, ButtonWord value, ButtonWord text,
               ButtonWord arg1, ButtonWord arg2, int type, const Colour* colour, ButtonCallback callback);
// Texts typed by users: drawn in the input code page.
void AddButtonInputCodepage(Page* owner, float x1, float y1, float x2, float y2, ButtonWord value,
                            ButtonWord text, ButtonWord arg1, ButtonWord arg2, int type, const Colour* colour,
                            ButtonCallback callback);
// Texts carrying their own code-page escapes: code page 0.
void AddButtonCodepage0(Page* owner, float x1, float y1, float x2, float y2, ButtonWord value, ButtonWord text,
                        ButtonWord arg1, ButtonWord arg2, int type, const Colour* colour, ButtonCallback callback);
// A 16-bit slider over minimum..maximum, scaled over 0..65534 when the flag is set.
void AddScaledWordSlider(Page* owner, float x1, float y1, float x2, float y2, uint16_t* value, float minimum,
                         float maximum, const char* format, int scaled, const Colour* colour,
                         ButtonCallback callback);
// A byte slider over byteMinimum..byteMaximum shown as minimum..maximum.
void AddScaledByteSlider(Page* owner, float x1, float y1, float x2, float y2, uint8_t* value, float minimum,
                         float maximum, const char* format, int byteMinimum, int byteMaximum,
                         const Colour* colour, ButtonCallback callback);

// The mouse handler of the Buttons; 1 when the event was used.
int HandleControlEvent(Page* page, const MouseStateRecord* mouse);
// Undoes an unfinished drag (value restored, callback(owner, 0, 0)); 1 when
// there was one.
int CancelControlDrag();
// The answer of a typed value: the page, the text and the Button's type.
void TypedValueEntered(Page* page, const char* text, int tag);

// Draws every Button, then expires and draws the message lines.
void DrawInterfaceOverlay();
// Writes a time in hundredths as the time buttons show it: the prefix, a
// blank when spaced, the time (set by the race, whose time format it is;
// the buttons show nothing while it is null).
typedef void (*TimeTextFunction)(char* out, int size, const char* prefix, int spaced, int hundredths);
extern TimeTextFunction ButtonTimeText;
// The lesson's stage as the game tells it (0 none; from 2 the lesson has
// ended and the labels lose their boxes); null: no lesson.
extern int (*LessonStage)();
// The nine-part box in a colour 0x??RRGGBB; mode 0 and 1 translucent (the
// big opacity with the flag 1, and at least 0.7 with the flag 2; the button
// opacity with the flag 0, and at least 0.6 with the flag 3), 2 and 3
// opaque.
void DrawButtonFrame(uint32_t rgb, int pressed, float x1, float y1, float x2, float y2, int mode, int bigOpacity);
// The same with alpha blending on around it and the quads flushed; blending
// is left as the caller had it.
void DrawButtonBox(uint32_t rgb, int pressed, float x1, float y1, float x2, float y2, int mode, int bigOpacity);
// A flat untextured quad in an ARGB colour.
void DrawQuad(float x1, float y1, float x2, float y2, uint32_t argb);
// Draws the quads waiting and forgets the material.
void FlushQuads();

// Puts the list, the drag, the clipboards and the press back to their start (tests).
void ResetButtonList();
