// Tunebench's one window: it polls for a running ZVR and its selected car,
// shows the twelve limit values of that car's class in value boxes, writes
// them back, restores the built-in defaults, and keeps values as presets.
//
// Handlers and procedures carry the names the editor's design gives them;
// tests call them directly in place of timers and clicks.
#pragma once
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "tunebench/carclass.h"
#include "tunebench/formdialogs.h"
#include "tunebench/simbinding.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Lamp colours, as the form's back colours (0xBBGGRR).
constexpr int LAMP_RED = 255;
constexpr int LAMP_GREEN = 65280;

class MainForm : public QWidget {
 public:
  // dialogs: where the form's boxes and file dialogs go; null for the real
  // ones. The form does not own it.
  explicit MainForm(FormDialogs* dialogs = nullptr);
  ~MainForm() override;

  // Events.
  void Form_Load();
  void getSTATE_TMR_Timer();        // the poll, every 900 ms
  void cTXTval_click(int index);    // a click in a value box
  void EditTMR_Timer();             // 1505 ms after the last click in a box
  void SendBTN_Click();             // "APPLY"
  void DefAll_Click();              // "ALL"
  void DefCar_Click();              // "CAR"
  void PresetSAVE_Click();          // "SAVE"
  void PresetLOAD_Click();          // "LOAD"

  // The class values and presets.
  void InitCarTypeTables();
  void SelectCarTypeAddresses(int classNumber);
  void GetCartypeData();
  void SendCartypeData();
  void XcTXTval(int box);

  // The two views and the fixed layout.
  void MiniGE();
  void MaxiGE();
  void SetupGUI();
  bool FullView() const { return fullView_; }

  // Where the preset dialogs start: the program's folder and "Presets".
  QString PresetFolder() const;
  int SelectedClass() const { return classNumber_; }
  static int LampColour(const QLabel* lamp);

  // The controls.
  QGroupBox* StatusFrame;
  QLabel* StatusLabel;
  QLabel* ZVRstate_led;
  QLabel* CARstate_led;
  QLabel* CarName_lbl;
  QLabel* CarID_lbl;
  QGroupBox* CarTypeFrame;
  QGroupBox* Chassis_frame;
  QGroupBox* Engine_frame;
  QGroupBox* EngineTune_frame;
  QLineEdit* cTXTval[FIELD_COUNT];
  QLabel* CTnameLBL[10];
  QGroupBox* CommandFrame;
  QPushButton* DefAll;
  QPushButton* DefCar;
  QPushButton* SendBTN;
  QGroupBox* PresetFrame;
  QLineEdit* PresetTXT;
  QPushButton* PresetSAVE;
  QPushButton* PresetLOAD;
  QTimer* getSTATE_TMR;
  QTimer* EditTMR;
  QTimer* getZVRstateTMR;
  QTimer* getCARstateTMR;

 protected:
  void closeEvent(QCloseEvent* event) override;  // the close question
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetLamp(QLabel* lamp, bool green);
  void ShowBlocked(SimStatus status);
  void AfterWrite();
  void ShowError(const char* module, const char* procedure);
  template <typename Body>
  bool Trap(const char* module, const char* procedure, Body body);
  int WriteClassDefaults(int column);
  std::string Separator() const;       // the locale's decimal separator
  std::string GroupSeparator() const;  // and its digit-group separator

  std::unique_ptr<FormDialogs> ownDialogs_;
  FormDialogs* dialogs_;
  int modal_ = 0;  // a box is open: the poll waits, so boxes never pile up

  // The simulator and its selected car.
  bool simRunning_ = false, carPresent_ = false;
  int carNumber_ = 0, classNumber_ = -1;
  std::string carCode_, carName_;
  int lastCarHandled_ = 0;
  int editIndex_ = -1;
  bool fullView_ = false;

  // The field tables of the selected class.
  int typeTable_[FIELD_COUNT] = {};
  SimAddress addressTable_[FIELD_COUNT];
  QString valueTable_[FIELD_COUNT];
  QString className_;
  double defaults_[DEFAULT_CLASS_COUNT][FIELD_COUNT] = {};
};
