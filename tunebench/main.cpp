// Tunebench: edits the car-class table of a running ZVR.
#include <QApplication>

#include "tunebench/mainform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  MainForm form;
  form.show();
  return app.exec();
}
