// The modal boxes and file dialogs of the editor, behind one seam: the form
// asks through it, and tests answer in place of a user.
#pragma once
#include <QString>

class QWidget;

class FormDialogs {
 public:
  virtual ~FormDialogs() = default;
  // A message box with an OK button.
  virtual void Message(const QString& title, const QString& text) = 0;
  // A question box with Yes and No buttons and a question icon; true for Yes.
  virtual bool AskYesNo(const QString& title, const QString& text) = 0;
  // The open and save dialogs for presets: a folder to start in, a filter
  // (one entry) and the file-name pattern of the class. The chosen path, or
  // an empty text when the user cancels.
  virtual QString OpenPreset(const QString& folder, const QString& filter, const QString& pattern) = 0;
  virtual QString SavePreset(const QString& folder, const QString& filter, const QString& pattern) = 0;
};

// The real boxes and dialogs, over the form's window.
class QtFormDialogs : public FormDialogs {
 public:
  explicit QtFormDialogs(QWidget* owner) : owner_(owner) {}
  void Message(const QString& title, const QString& text) override;
  bool AskYesNo(const QString& title, const QString& text) override;
  QString OpenPreset(const QString& folder, const QString& filter, const QString& pattern) override;
  QString SavePreset(const QString& folder, const QString& filter, const QString& pattern) override;

 private:
  QWidget* owner_;
};
