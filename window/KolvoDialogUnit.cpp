#include "KolvoDialogUnit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QTreeView>

namespace {

// Qt's file list writes sizes and dates in the system's language, which need
// not be German; the program's German is the default locale.
class GermanFileList : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr) return QIdentityProxyModel::data(index, role);
    const QModelIndex file = mapToSource(index);
    const QLocale german;
    switch (index.column()) {
      case 1:
        if (files->isDir(file)) break;
        return german.formattedDataSize(files->size(file));
      case 3:
        return german.toString(files->lastModified(file), QLocale::ShortFormat);
    }
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

KolvoFileDialog::KolvoFileDialog(QWidget* parent, QFileDialog::AcceptMode mode,
                                 const QString& filter)
    : QFileDialog(parent) {
#ifndef Q_OS_WIN
  // Windows' own dialog is what a Windows user knows; elsewhere Qt's, in the
  // program's German and with the file list set up below.
  setOption(QFileDialog::DontUseNativeDialog);
#endif
  setAcceptMode(mode);
  // Opening does not insist that the file exist; the open itself says so.
  setFileMode(QFileDialog::AnyFile);
  setNameFilter(filter);
  setDefaultSuffix("TXT");
  setProxyModel(new GermanFileList(this));
  if (auto* list = findChild<QTreeView*>("treeView"))
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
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

void KolvoFileDialog::done(int result) {
  // The completion list is a window of its own, which hiding the dialog
  // leaves on screen.
  for (const QLineEdit* field : findChildren<QLineEdit*>()) {
    if (const QCompleter* completer = field->completer()) completer->popup()->hide();
  }
  QFileDialog::done(result);
}

KolvoFileChooser::KolvoFileChooser(QFileDialog::AcceptMode mode, const QString& filter,
                                   const QString& proposed)
    : mode_(mode), filter_(filter), last_(proposed) {}

QString KolvoFileChooser::Choose(QWidget* parent) {
  KolvoFileDialog dialog(parent, mode_, filter_);
  if (!folder_.isEmpty()) dialog.setDirectory(folder_);
  if (!last_.isEmpty()) dialog.selectFile(last_);
  const bool chosen = dialog.exec() == QDialog::Accepted;
  folder_ = dialog.directory().absolutePath();
  if (!chosen) return QString();
  last_ = dialog.selectedFiles().value(0);
  return last_;
}

void KolvoFileChooser::Remember(const QString& path) {
  const QFileInfo file(path);
  last_ = file.absoluteFilePath();
  folder_ = file.absolutePath();
}
