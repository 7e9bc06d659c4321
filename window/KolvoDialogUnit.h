#pragma once

#include <QFileDialog>

// Qt's own file dialog, set up as the window needs it: a name typed without an
// extension gets ".TXT"; and where no such file exists but one whose extension
// differs only in case does ("kurse" typed, "kurse.txt" present), that file is
// the one chosen, on a file system that tells the cases apart as everywhere
// else. The dialog is kept for the window's life, so that it proposes the file
// chosen in it last.
class KolvoFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  // `proposed` is the file name offered the first time.
  KolvoFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter,
                  const QString& proposed = QString());

  // Shows the dialog modally; the full path of the chosen file, or an empty
  // text when the user cancelled.
  QString Choose();

 protected:
  void accept() override;

 private:
  QString last_;  // the file chosen last, proposed the next time
};
