#pragma once

#include <QWidget>

class QTextEdit;

// The program's help, in a window of its own beside the main window, which
// stays usable meanwhile: a short guide in German to what the program does,
// its three steps, the check box, the hints and the messages, and what comes
// after. It shows the guide that the program carries in itself, the same
// file that the setup puts beside the programs, and needs no browser: its
// links lead within it.
class KolvoHelpWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own, owned by `owner`.
  explicit KolvoHelpWindow(QWidget* owner);

  // Shows the guide from its start, or brings it to the front where it is
  // shown already.
  void ShowGuide();

 protected:
  // Escape closes it, as it closes a dialog.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QTextEdit* guide_;
};
