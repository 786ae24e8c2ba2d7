/*
 * Puts the form's questions to the user through Qt's modal boxes and file dialogs. Each call
 * blocks until the user answers, and both preset dialogs share RunDialog, differing only in the
 * accept mode.
 */
#include "tunebench/formdialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void QtFormDialogs::Message(const QString& title, const QString& text) {
  QMessageBox::information(owner_, title, text, QMessageBox::Ok);
}

// No is the default button, so pressing Enter at once does not confirm.
bool QtFormDialogs::AskYesNo(const QString& title, const QString& text) {
  return QMessageBox::question(owner_, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

namespace {

QString RunDialog(QWidget* owner, QFileDialog::AcceptMode mode, const QString& folder, const QString& filter,
                  const QString& pattern) {
  QFileDialog dialog(owner, QString(), folder, filter);
  dialog.setAcceptMode(mode);
  // Opening demands a file that exists, while saving must also allow a new name.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // A name typed without the class's extension gets it ("*.ct5" gives "ct5").
  dialog.setDefaultSuffix(pattern.mid(2));
  // Cancelling gives a null QString, which callers can test with isEmpty().
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace

QString QtFormDialogs::OpenPreset(const QString& folder, const QString& filter, const QString& pattern) {
  return RunDialog(owner_, QFileDialog::AcceptOpen, folder, filter, pattern);
}

QString QtFormDialogs::SavePreset(const QString& folder, const QString& filter, const QString& pattern) {
  return RunDialog(owner_, QFileDialog::AcceptSave, folder, filter, pattern);
}
