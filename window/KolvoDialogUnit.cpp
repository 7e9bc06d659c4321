#include "KolvoDialogUnit.h"

#include <QDir>
#include <QFileInfo>

KolvoFileDialog::KolvoFileDialog(QWidget* parent, QFileDialog::AcceptMode mode,
                                 const QString& filter, const QString& proposed)
    : QFileDialog(parent), last_(proposed) {
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(mode);
  // Opening does not insist that the file exist; the open itself says so.
  setFileMode(QFileDialog::AnyFile);
  setNameFilter(filter);
  setDefaultSuffix("TXT");
}

QString KolvoFileDialog::Choose() {
  if (!last_.isEmpty()) selectFile(last_);
  if (exec() != QDialog::Accepted) return QString();
  last_ = selectedFiles().value(0);
  return last_;
}

void KolvoFileDialog::accept() {
  const QFileInfo typed(selectedFiles().value(0));
  const QString suffix = "." + defaultSuffix();
  if (!typed.exists() && typed.fileName().endsWith(suffix, Qt::CaseInsensitive)) {
    const QString stem = typed.fileName().chopped(suffix.size());
    for (const QString& name : typed.dir().entryList(QDir::Files | QDir::Hidden)) {
      if (name.size() == typed.fileName().size() && name.startsWith(stem) &&
          name.endsWith(suffix, Qt::CaseInsensitive)) {
        // selectFile() leaves a file name field that has the focus as it is.
        if (QWidget* focused = focusWidget()) focused->clearFocus();
        selectFile(typed.dir().filePath(name));
        break;
      }
    }
  }
  QFileDialog::accept();
}
