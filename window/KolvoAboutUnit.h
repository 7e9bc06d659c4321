#pragma once

#include <QDialog>

// "Über Kolvo-Wandler": the program's name and version, its makers, the
// licences of the program and of everything built into it, and Qt's own
// about box. The licences are the notice that the build makes from what it
// linked (Lizenzen.txt, the same file that ships beside the programs), which
// the program carries in itself. Modal over the window; Escape and
// "Schließen" close it.
class KolvoAboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit KolvoAboutDialog(QWidget* owner);

  // The notice as the program carries it, or an empty text where this build
  // has none (the tests' programs).
  static QString Notice();
};
