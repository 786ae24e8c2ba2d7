/*
 * Polls a running ZVR for the selected car, shows that car's class values in text boxes and writes
 * the edited values back. A timer drives it: a poll that finds a new car number selects the
 * class's addresses, reads the values and opens the full view, while a missing car or a blocked
 * ZVR shrinks the form to its status text. APPLY, the default buttons and LOAD write through the
 * same address table, which must point at the selected class first. Event bodies that touch ZVR or
 * presets run inside Trap, and modal_ holds the poll back while a box is open.
 */
#include "tunebench/mainform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStringDecoder>
#include <QTimer>

#include "tunebench/boxnumber.h"
#include "tunebench/presetfile.h"

namespace {

const char CAPTION[] = "Garagio K2";

// The layout is kept in twips, 15 to a pixel on a 96-dpi screen. The outer
// sizes are those of the whole window; the client area is that less a
// caption and borders.
constexpr int FORM_WIDTH = 3580;
constexpr int MINI_HEIGHT = 2440;
constexpr int MAXI_HEIGHT = 7880;
constexpr int BORDER_WIDTH = 120;
constexpr int BORDER_HEIGHT = 465;
constexpr int STATUS_FRAME_TOP = 500;
constexpr int STATUS_FRAME_LEFT = 0;

int Px(int twips) { return (twips + 7) / 15; }
QRect Tw(int left, int top, int width, int height) { return QRect(Px(left), Px(top), Px(width), Px(height)); }

// Text files hold the form's texts in the system's 8-bit encoding; a preset
// from a machine with another one still loads, byte for character.
std::string ToFileText(const QString& text) {
  QByteArray bytes = text.toLocal8Bit();
  return std::string(bytes.constData(), (size_t)bytes.size());
}

// The decoder does its work when its result is turned into a QString, so hasError means something
// only after that line. Latin-1 gives each byte one character and cannot fail: where the system
// encoding is UTF-8, a lone byte 0xE9 is an error there and comes back as U+00E9.
QString FromFileText(const std::string& bytes) {
  QByteArray data(bytes.data(), (qsizetype)bytes.size());
  QStringDecoder decode(QStringDecoder::System);
  QString text = decode(data);
  return decode.hasError() ? QString::fromLatin1(data) : text;
}

QString Std(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Form_Load touches the controls and starts the poll, so it has to follow BuildControls; dialogs_
// is settled before both, since the handlers use it without a null check.
MainForm::MainForm(FormDialogs* dialogs) : QWidget(nullptr), dialogs_(dialogs) {
  if (!dialogs_) {
    ownDialogs_ = std::make_unique<QtFormDialogs>(this);
    dialogs_ = ownDialogs_.get();
  }
  BuildControls();
  Form_Load();
}

// The controls and timers are Qt children of the form and go with it. ownDialogs_ frees only
// dialogs the form made itself; those handed in stay with the caller.
MainForm::~MainForm() = default;

// Every event procedure traps run-time errors: a box names the procedure, the
// procedure ends and the program goes on; what it wrote before stays written.
template <typename Body>
bool MainForm::Trap(const char* module, const char* procedure, Body body) {
  try {
    body();
    // An early return inside the body also counts as true, so a refused write has to be noted in a
    // variable of its own. Traps nest: an error inside GetCartypeData is shown under that name,
    // and the handler that called it carries on.
    return true;
  } catch (const std::exception&) {
    ShowError(module, procedure);
    return false;
  }
}

void MainForm::BuildControls() {
  setObjectName("MainForm");
  setWindowTitle(CAPTION);
  // Child widgets inherit the form's font, so this one setting covers the controls made below.
  QFont small = font();
  small.setPointSize(8);
  setFont(small);

  auto label = [&](QWidget* parent, const QString& text, QRect at, const char* name = nullptr) {
    QLabel* l = new QLabel(text, parent);
    l->setGeometry(at);
    if (name) l->setObjectName(name);
    return l;
  };
  auto frame = [&](QWidget* parent, const QString& title, QRect at, const char* name) {
    QGroupBox* g = new QGroupBox(title, parent);
    g->setGeometry(at);
    g->setObjectName(name);
    return g;
  };
  auto button = [&](QWidget* parent, const QString& text, QRect at, const char* name) {
    QPushButton* b = new QPushButton(text, parent);
    b->setGeometry(at);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };

  label(this, "ZVR  CAR", Tw(60, 0, 900, 240));
  ZVRstate_led = label(this, QString(), Tw(90, 255, 210, 180), "ZVRstate_led");
  CARstate_led = label(this, QString(), Tw(450, 255, 210, 180), "CARstate_led");
  for (QLabel* lamp : {ZVRstate_led, CARstate_led}) {
    // A label does not paint its palette's Window colour by itself; without this the colours given
    // by SetLamp would not show.
    lamp->setAutoFillBackground(true);
    lamp->setFrameShape(QFrame::Box);
  }
  CarName_lbl = label(this, QString(), Tw(900, 30, 2500, 225), "CarName_lbl");
  CarID_lbl = label(this, "XXX", Tw(900, 255, 900, 225), "CarID_lbl");

  StatusFrame = frame(this, QString(), Tw(STATUS_FRAME_LEFT, STATUS_FRAME_TOP, 3460, 1400), "StatusFrame");
  StatusLabel = label(StatusFrame, " Looking for ZVR ...", Tw(90, 120, 3280, 1200), "StatusLabel");
  StatusLabel->setWordWrap(true);
  StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // This frame starts at the same height, 500 twips, as StatusFrame and covers its place, so the
  // two must not be shown together; MiniGE and MaxiGE switch between them.
  CarTypeFrame = frame(this, "CarType", Tw(30, 500, 3400, 4380), "CarTypeFrame");
  Chassis_frame = frame(CarTypeFrame, QString(), Tw(90, 240, 3220, 1215), "Chassis_frame");
  Engine_frame = frame(CarTypeFrame, QString(), Tw(90, 1500, 3220, 885), "Engine_frame");
  EngineTune_frame = frame(CarTypeFrame, QString(), Tw(90, 2430, 3220, 1875), "EngineTune_frame");

  // Rows of label and box: (frame, row, label, first box, second box or -1).
  struct Row {
    QGroupBox* frame;
    int row;
    const char* label;
    int box, secondBox;
  };
  // Ten rows carry twelve boxes, because Cylinders and Displacement have two each. The box numbers
  // index the field tables, and each of 0 to 11 must occur once: a number left out would leave its
  // cTXTval pointer unset.
  const Row rows[10] = {
      {Chassis_frame, 0, " Weight", 0, -1},          {Chassis_frame, 1, " Drivetrain", 1, -1},
      {Chassis_frame, 2, " Gears", 2, -1},           {Engine_frame, 0, " Cylinders", 3, 4},
      {Engine_frame, 1, " Displacement", 5, 6},      {EngineTune_frame, 0, " Redline", 7, -1},
      {EngineTune_frame, 1, " Time2rev", 8, -1},     {EngineTune_frame, 2, " Power", 9, -1},
      {EngineTune_frame, 3, " Powerband Width", 10, -1}, {EngineTune_frame, 4, " Idle", 11, -1},
  };
  for (int i = 0; i < 10; ++i) {
    const Row& r = rows[i];
    // Rows are 330 twips apart and 315 high, which leaves a gap of one pixel. Row 4 of
    // EngineTune_frame starts at 150 + 1320 = 1470 and ends at 1785, inside the frame's 1875;
    // another row needs a taller frame.
    int top = 150 + 330 * r.row;
    CTnameLBL[i] = label(r.frame, r.label, Tw(90, top, 1700, 315));
    CTnameLBL[i]->setObjectName(QString("CTnameLBL%1").arg(i));
    auto box = [&](int index, QRect at) {
      QLineEdit* e = new QLineEdit(r.frame);
      e->setGeometry(at);
      e->setObjectName(QString("cTXTval%1").arg(index));
      // Mouse presses in the box reach MainForm::eventFilter this way, which finds the index by
      // comparing pointers with cTXTval.
      e->installEventFilter(this);
      // When APPLY becomes usable again is the editor's choice: after an edit.
      connect(e, &QLineEdit::textEdited, this, [this] { SendBTN->setEnabled(true); });
      cTXTval[index] = e;
    };
    if (r.secondBox < 0) {
      box(r.box, Tw(1850, top, 1260, 315));
    } else {
      box(r.box, Tw(1850, top, 600, 315));
      box(r.secondBox, Tw(2510, top, 600, 315));
    }
  }

  CommandFrame = frame(this, QString(), Tw(30, 4920, 3400, 900), "CommandFrame");
  label(CommandFrame, " Default ZVR", Tw(90, 120, 1600, 225));
  label(CommandFrame, " Apply to ZVR", Tw(1800, 120, 1500, 225));
  DefAll = button(CommandFrame, "ALL", Tw(90, 390, 750, 420), "DefAll");
  DefCar = button(CommandFrame, "CAR", Tw(900, 390, 750, 420), "DefCar");
  SendBTN = button(CommandFrame, "APPLY", Tw(1800, 390, 1500, 420), "SendBTN");
  SendBTN->setEnabled(false);

  PresetFrame = frame(this, QString(), Tw(30, 5880, 3400, 1470), "PresetFrame");
  PresetTXT = new QLineEdit("Preset comments:", PresetFrame);
  PresetTXT->setGeometry(Tw(90, 180, 3220, 360));
  PresetTXT->setObjectName("PresetTXT");
  PresetSAVE = button(PresetFrame, "SAVE", Tw(90, 690, 1560, 480), "PresetSAVE");
  PresetLOAD = button(PresetFrame, "LOAD", Tw(1750, 690, 1560, 480), "PresetLOAD");

  connect(DefAll, &QPushButton::clicked, this, [this] { DefAll_Click(); });
  connect(DefCar, &QPushButton::clicked, this, [this] { DefCar_Click(); });
  connect(SendBTN, &QPushButton::clicked, this, [this] { SendBTN_Click(); });
  connect(PresetSAVE, &QPushButton::clicked, this, [this] { PresetSAVE_Click(); });
  connect(PresetLOAD, &QPushButton::clicked, this, [this] { PresetLOAD_Click(); });

  getSTATE_TMR = new QTimer(this);
  getSTATE_TMR->setInterval(900);
  connect(getSTATE_TMR, &QTimer::timeout, this, [this] { getSTATE_TMR_Timer(); });
  EditTMR = new QTimer(this);
  // Left stopped here; a click in a value box starts it.
  EditTMR->setInterval(1505);
  connect(EditTMR, &QTimer::timeout, this, [this] { EditTMR_Timer(); });
  // Two further timers of the form, never enabled and with nothing to do.
  getZVRstateTMR = new QTimer(this);
  getZVRstateTMR->setInterval(300);
  getCARstateTMR = new QTimer(this);
  getCARstateTMR->setInterval(300);
}

// ---- Events ----

void MainForm::Form_Load() {
  // The type table must be filled before the first poll can read a class, so the timer starts
  // last. Until its first tick, 900 ms later, the form shows red lamps and the small view.
  MiniGE();
  SetupGUI();
  InitCarTypeTables();
  SetLamp(ZVRstate_led, false);
  SetLamp(CARstate_led, false);
  getSTATE_TMR->start();
}

void MainForm::closeEvent(QCloseEvent* event) {
  // While modal_ is above zero, a timer tick returns without probing, so the poll can neither
  // change the view nor open another box behind this one.
  ++modal_;
  bool yes = dialogs_->AskYesNo("Close program ?", "Are you sure you want to exit Garagio ?");
  --modal_;
  if (yes) event->accept();
  else event->ignore();
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
  // The base class's answer lets the event go on to the box, so the click still places the cursor.
  // Entering a box with the keyboard does not pass here and starts no formatting.
  if (event->type() == QEvent::MouseButtonPress)
    for (int k = 0; k < FIELD_COUNT; ++k)
      if (watched == cTXTval[k]) cTXTval_click(k);
  return QWidget::eventFilter(watched, event);
}

void MainForm::getSTATE_TMR_Timer() {
  if (modal_ > 0) return;
  Trap("Main", "getSTATE_TMR", [&] {
    ProbeSimulatorState(&simRunning_, &carPresent_);
    SimStatus status = LastSimStatus();
    if (!simRunning_) {
      MiniGE();
      CarName_lbl->clear();
      SetLamp(ZVRstate_led, false);
      SetLamp(CARstate_led, false);
      StatusLabel->setText(Std(SimStatusText(status)));
      // 0 stands for no car handled. With it, the same car counts as new when ZVR comes back, and
      // its values are read again.
      lastCarHandled_ = 0;
      return;
    }
    SetLamp(ZVRstate_led, true);
    if (SimStatusBlocks(status)) {
      ShowBlocked(status);
    } else if (carPresent_) {
      SetLamp(CARstate_led, true);
      ReadCurrentCarCode(&carNumber_, &classNumber_, &carCode_, &carName_);
      // Values are read on a change of car, not on each tick, or the poll would overwrite what the
      // user is typing. If car 5 stays selected, the first tick loads it and later ones leave the
      // boxes alone; car 7 then loads afresh.
      if (carNumber_ != lastCarHandled_) {
        // Noted before the reading starts: if a step below fails, its error box appears once and
        // not again at each tick.
        lastCarHandled_ = carNumber_;
        CarName_lbl->setText(Std(carName_));
        PresetTXT->setText(PRESET_NO_COMMENT);
        MaxiGE();
        GetCartypeData();
      }
    } else {
      CarName_lbl->clear();
      MiniGE();
      SetLamp(CARstate_led, false);
      StatusLabel->setText("No car found, select a car !");
      lastCarHandled_ = 0;
    }
  });
}

void MainForm::cTXTval_click(int index) {
  // One index is kept and start() restarts a running wait. A click in box 3 followed a second
  // later by one in box 5 formats box 5, 1505 ms after the second click.
  editIndex_ = index;
  EditTMR->start();
}

void MainForm::EditTMR_Timer() {
  XcTXTval(editIndex_);
  // A QTimer repeats until stopped; without this the box would be reformatted every 1505 ms while
  // the user types.
  EditTMR->stop();
}

void MainForm::SendBTN_Click() { SendCartypeData(); }

void MainForm::DefAll_Click() {
  bool refused = false;
  Trap("Main", "DefAll", [&] {
    for (int column = 0; column < DEFAULT_CLASS_COUNT && !refused; ++column) {
      // Each pass turns the address table to another class, so the row of defaults and the
      // addresses written always belong together.
      SelectCarTypeAddresses(DefaultClasses[column]);
      refused = !WriteClassDefaults(column);
    }
    if (refused) return;
    PresetTXT->setText(PRESET_NO_COMMENT);
    // Also turns the address table back to the selected car's class. Without it the next APPLY
    // would write to the last class of the loop.
    GetCartypeData();
  });
  // Stands outside the trap, so a blocked ZVR is shown even when the body ended early or threw.
  AfterWrite();
}

void MainForm::DefCar_Click() {
  bool refused = false;
  Trap("Main", "DefCar", [&] {
    SelectCarTypeAddresses(classNumber_);
    int column = DefaultColumn(classNumber_);
    // A class without a default column gives a negative number: nothing is written, and the boxes
    // are filled again with ZVR's present values.
    if (column >= 0) refused = !WriteClassDefaults(column);
    if (refused) return;
    PresetTXT->setText(PRESET_NO_COMMENT);
    GetCartypeData();
  });
  AfterWrite();
}

void MainForm::PresetSAVE_Click() {
  Trap("Preset", "PresetSAVE", [&] {
    // The class is -1 until a poll has read a car, and a preset needs one for its file pattern:
    // class 3 gives "*.ct3".
    if (classNumber_ < 0) return;
    QString pattern = QString("*.ct%1").arg(classNumber_);
    QDir().mkpath(PresetFolder());
    ++modal_;
    QString path = dialogs_->SavePreset(PresetFolder(), "Garagio (" + pattern + ")", pattern);
    --modal_;
    if (path.isEmpty()) return;
    std::string boxes[FIELD_COUNT];
    // Saves the texts as they stand in the boxes, including edits not yet applied to ZVR.
    for (int k = 0; k < FIELD_COUNT; ++k) boxes[k] = ToFileText(cTXTval[k]->text());
    std::string error;
    if (!WritePresetFile(ToFileText(path), classNumber_, ToFileText(className_), boxes, ToFileText(PresetTXT->text()),
                         &error))
      throw std::runtime_error(error);
  });
}

void MainForm::PresetLOAD_Click() {
  Trap("Preset", "PresetLOAD", [&] {
    if (classNumber_ < 0) return;
    QString pattern = QString("*.ct%1").arg(classNumber_);
    QDir().mkpath(PresetFolder());
    ++modal_;
    QString path = dialogs_->OpenPreset(PresetFolder(), "Garagio (" + pattern + ")", pattern);
    --modal_;
    if (path.isEmpty()) return;
    Preset preset;
    PresetReadResult result = ReadPresetFile(ToFileText(path), &preset);
    // These two results come first because the class number compared below can be used only if the
    // file gave one.
    if (result == PRESET_CANNOT_OPEN || result == PRESET_NO_CLASS) throw std::runtime_error("unreadable preset");
    // The class stored in the file decides, not its extension. This check precedes the one for
    // completeness, so a short preset of another class gets the message about the class.
    if (preset.classNumber != classNumber_) {
      ++modal_;
      dialogs_->Message("Wrong cartype", QString("Could not load this preset. Select a car\nusing Cartype%1, and try again.")
                                             .arg(preset.classNumber));
      --modal_;
      return;
    }
    // A preset that ends early changes nothing: it is refused whole.
    if (result != PRESET_OK) throw std::runtime_error("short preset");
    for (int k = 0; k < FIELD_COUNT; ++k) cTXTval[k]->setText(FromFileText(preset.boxes[k]));
    PresetTXT->setText(preset.hasComment ? FromFileText(preset.comment) : QString(PRESET_NO_COMMENT));
    // Writes the new box texts to ZVR at once. setText does not emit textEdited, so loading alone
    // would not enable APPLY.
    SendCartypeData();
  });
}

// ---- Class values ----

void MainForm::InitCarTypeTables() {
  for (int k = 0; k < FIELD_COUNT; ++k) typeTable_[k] = ClassFields[k].type;
  for (int c = 0; c < DEFAULT_CLASS_COUNT; ++c)
    for (int k = 0; k < FIELD_COUNT; ++k) defaults_[c][k] = ClassDefaults[c][k];
}

void MainForm::SelectCarTypeAddresses(int classNumber) {
  // A class out of range leaves the name and addresses of the class selected before in place.
  if (classNumber < 0 || classNumber >= CLASS_COUNT) return;
  className_ = ClassNames[classNumber];
  // The table holds one record per class, so a field lies at the class's record start plus its own
  // offset; class 2 starts at 2 * CLASS_RECORD_SIZE.
  for (int k = 0; k < FIELD_COUNT; ++k)
    addressTable_[k] = {SIM_CLASS_TABLE, (uint32_t)(classNumber * CLASS_RECORD_SIZE + ClassFields[k].offset)};
}

void MainForm::GetCartypeData() {
  Trap("Main", "GetCartypeData", [&] {
    SelectCarTypeAddresses(classNumber_);
    std::string separator = Separator();
    // All values are read before the first box changes, so an exception during the reading leaves
    // the boxes as they were.
    for (int k = 0; k < FIELD_COUNT; ++k)
      valueTable_[k] = Std(FormatReadValue(ReadSimValue(addressTable_[k], typeTable_[k]), typeTable_[k], separator));
    for (int k = 0; k < FIELD_COUNT; ++k) {
      cTXTval[k]->setText(valueTable_[k]);
      XcTXTval(k);
    }
    CarTypeFrame->setTitle(QString("Cartype%1 - %2").arg(classNumber_).arg(className_));
    // The boxes now match what was read, so there is nothing to apply until the next edit.
    SendBTN->setEnabled(false);
  });
}

void MainForm::SendCartypeData() {
  Trap("Main", "SendCartypeData", [&] {
    std::string separator = Separator();
    for (int k = 0; k < FIELD_COUNT; ++k) {
      valueTable_[k] = cTXTval[k]->text();
      // A failed write ends the loop only if the status blocks editing; after another failure the
      // remaining fields are still tried. Values written before the stop stay in ZVR, and APPLY
      // stays enabled.
      if (!WriteSimValue(addressTable_[k], valueTable_[k].toStdString(), typeTable_[k], separator, GroupSeparator()) &&
          SimStatusBlocks(LastSimStatus()))
        return;
    }
    SendBTN->setEnabled(false);
  });
  AfterWrite();
}

void MainForm::XcTXTval(int box) {
  // Rewrites the box's text alone and sends nothing to ZVR. The check also covers editIndex_
  // before any click, when it is -1.
  if (box < 0 || box >= FIELD_COUNT) return;
  cTXTval[box]->setText(Std(FormatBoxText(box, cTXTval[box]->text().toStdString(), Separator(), GroupSeparator())));
}

// Writes one default column at the addresses selected; 0 when the target was
// refused.
int MainForm::WriteClassDefaults(int column) {
  // Follows the same stopping rule as SendCartypeData, but passes numbers, so no locale separators
  // are needed.
  for (int k = 0; k < FIELD_COUNT; ++k)
    if (!WriteSimValue(addressTable_[k], defaults_[column][k], typeTable_[k]) && SimStatusBlocks(LastSimStatus()))
      return 0;
  return 1;
}

// ---- Views and state ----

void MainForm::MiniGE() {
  fullView_ = false;
  StatusFrame->show();
  CarTypeFrame->hide();
  CommandFrame->hide();
  PresetFrame->hide();
  // The outer size less the borders is 3460 by 1975 twips, which makes a client area of 231 by 132
  // pixels.
  setFixedSize(Px(FORM_WIDTH - BORDER_WIDTH), Px(MINI_HEIGHT - BORDER_HEIGHT));
}

void MainForm::MaxiGE() {
  fullView_ = true;
  StatusFrame->hide();
  CarTypeFrame->show();
  CommandFrame->show();
  PresetFrame->show();
  setFixedSize(Px(FORM_WIDTH - BORDER_WIDTH), Px(MAXI_HEIGHT - BORDER_HEIGHT));
}

void MainForm::SetupGUI() {
  setFixedWidth(Px(FORM_WIDTH - BORDER_WIDTH));
  StatusFrame->move(Px(STATUS_FRAME_LEFT), Px(STATUS_FRAME_TOP));
}

QString MainForm::PresetFolder() const { return QCoreApplication::applicationDirPath() + "/Presets"; }

void MainForm::SetLamp(QLabel* lamp, bool green) {
  int colour = green ? LAMP_GREEN : LAMP_RED;
  lamp->setProperty("BackColor", colour);
  QPalette p = lamp->palette();
  // Red is the low byte: 65280 is 0x00FF00 and splits into 0, 255, 0. The whole number is kept as
  // a property, because LampColour reads it from there and not from the palette.
  p.setColor(QPalette::Window, QColor(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff));
  lamp->setPalette(p);
}

int MainForm::LampColour(const QLabel* lamp) { return lamp->property("BackColor").toInt(); }

// ZVR is there but cannot be edited: say why, and offer no values.
void MainForm::ShowBlocked(SimStatus status) {
  CarName_lbl->clear();
  MiniGE();
  SetLamp(ZVRstate_led, true);
  SetLamp(CARstate_led, false);
  StatusLabel->setText(Std(SimStatusText(status)));
  lastCarHandled_ = 0;
}

// A write the binding refused shows its reason at once; the next poll that
// finds an editable ZVR reads the class again.
void MainForm::AfterWrite() {
  if (SimStatusBlocks(LastSimStatus())) ShowBlocked(LastSimStatus());
}

void MainForm::ShowError(const char* module, const char* procedure) {
  // A counter and not a flag, so that with nested boxes the poll resumes when the last one closes.
  ++modal_;
  dialogs_->Message(CAPTION, QString("Error: %1.%2").arg(module).arg(procedure));
  --modal_;
}

std::string MainForm::Separator() const { return QLocale().decimalPoint().toStdString(); }
// The result is UTF-8 and may be longer than one byte, as in locales that group digits with a
// no-break space.
std::string MainForm::GroupSeparator() const { return QLocale().groupSeparator().toStdString(); }
