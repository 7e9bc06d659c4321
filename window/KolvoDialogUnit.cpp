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
#include <filesystem>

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

std::string SystemName(const QString& path) {
#ifdef Q_OS_WIN
  return path.toStdString();  // UTF-8, as the program names files on Windows
#else
  if (!path.contains(QChar::ReplacementCharacter)) return QFile::encodeName(path).toStdString();
  std::filesystem::path found = path.startsWith('/') ? "/" : "";
  for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
    std::filesystem::path next = found / QFile::encodeName(part).toStdString();
    if (part.contains(QChar::ReplacementCharacter)) {
      std::error_code error;
      for (const auto& entry :
           std::filesystem::directory_iterator(found.empty() ? "." : found, error)) {
        if (ShownName(entry.path().filename().native()) == part) {
          next = found / entry.path().filename();
          break;
        }
      }
    }
    found = next;
  }
  return found.native();
#endif
}

QString ShownName(const std::string& path) {
#ifdef Q_OS_WIN
  return QString::fromStdString(path);
#else
  return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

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
  if (acceptMode() == QFileDialog::AcceptOpen) {
    // A file that exists as typed is opened as typed.
    const QString suffix = defaultSuffix();
    setDefaultSuffix(QString());
    const QFileInfo asTyped(selectedFiles().value(0));
    if (!asTyped.exists() || asTyped.isDir()) setDefaultSuffix(suffix);
  }
  const QFileInfo typed(selectedFiles().value(0));
  const QString suffix = "." + defaultSuffix();
  if (!defaultSuffix().isEmpty() && !typed.exists() &&
      typed.fileName().endsWith(suffix, Qt::CaseInsensitive)) {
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

std::string KolvoFileChooser::Choose(QWidget* parent) {
  KolvoFileDialog dialog(parent, mode_, filter_);
  if (!folder_.isEmpty()) dialog.setDirectory(folder_);
  if (!last_.isEmpty()) dialog.selectFile(last_);
  const bool chosen = dialog.exec() == QDialog::Accepted;
  folder_ = dialog.directory().absolutePath();
  if (!chosen) return std::string();
  last_ = dialog.selectedFiles().value(0);
  return SystemName(last_);
}

void KolvoFileChooser::Remember(const std::string& path) {
  const QFileInfo file(ShownName(path));
  last_ = file.absoluteFilePath();
  folder_ = file.absolutePath();
}

void KolvoFileChooser::StartIn(const QString& folder) {
  last_ = QFileInfo(last_).fileName();
  folder_ = folder;
}
