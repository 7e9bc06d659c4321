#pragma once

#include <QFileDialog>
#include <string>

// The name of a file as the system spells it, for a name as Qt shows it. Qt
// shows a name that is no UTF-8 with stand-ins (U+FFFD) for its bytes and
// cannot give it back; such a name is found again in its folder by how Qt
// shows it.
std::string SystemName(const QString& path);
// The name of a file as Qt shows it.
QString ShownName(const std::string& path);

// Qt's own file dialog, set up as the window needs it: a name typed without an
// extension gets ".TXT", unless a file of that name exists and is to be opened
// (exports from a Mac often have no extension); and where no such file exists
// but one whose extension differs only in case does ("kurse" typed,
// "kurse.txt" present), that file is the one chosen, on a file system that
// tells the cases apart as everywhere else. Its file list shows dates and sizes in the program's
// German, in columns as wide as what they show.
class KolvoFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  KolvoFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter);

 protected:
  void accept() override;
  void done(int result) override;
};

// One of the window's two file dialogs: its settings and what was chosen in
// it last. The dialog itself is made for each use and is gone when it closes,
// so that nothing of it, neither its file name's completion list nor its
// controls in the accessibility tree, outlives it.
class KolvoFileChooser {
 public:
  // `proposed` is the file name offered the first time.
  KolvoFileChooser(QFileDialog::AcceptMode mode, const QString& filter,
                   const QString& proposed = QString());

  // Shows the dialog modally over `parent`, proposing the file chosen last in
  // the folder visited last; the full path of the chosen file as the system
  // spells it, or an empty text when the user cancelled.
  std::string Choose(QWidget* parent);
  // Takes `path` as if it had been chosen: the dialog proposes it next time,
  // in its folder.
  void Remember(const std::string& path);
  // The dialog opens next time in `folder`, proposing the name chosen last
  // (at first the one proposed).
  void StartIn(const QString& folder);

 private:
  QFileDialog::AcceptMode mode_;
  QString filter_;
  QString last_;    // the file chosen last, proposed the next time
  QString folder_;  // where the dialog was left last, chosen or cancelled
};
