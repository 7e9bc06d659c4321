#include "KolvoCourseTableUnit.h"

#include <QColor>
#include <bit>

#include "KolvoDecoderUnit.h"

namespace {

// The export's bytes, Windows-1252, as a person reads them.
QString Shown(std::string_view bytes) { return QString::fromStdString(Windows1252ToUtf8(bytes)); }

TSpalteNr ExportColumn(int column) { return static_cast<TSpalteNr>(column - 1); }

// A marked cell stands out as a highlighted word does on paper, and its text
// stays as readable as on white.
const QColor kMarked(255, 221, 128);

}  // namespace

CourseTableModel::CourseTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CourseTableModel::Show(const TKursListe* list) {
  beginResetModel();
  list_ = list;
  marks_.clear();
  hints_ = 0;
  if (list_ != nullptr) {
    marks_.reserve(list_->size());
    for (const TKurs& kurs : *list_) {
      marks_.push_back(HinweisSpalten(kurs.Texte(), kurs.Mehrfach()));
      hints_ += std::popcount(marks_.back());
    }
  }
  endResetModel();
}

void CourseTableModel::Clear() { Show(nullptr); }

int CourseTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || list_ == nullptr ? 0 : static_cast<int>(list_->size());
}

int CourseTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

bool CourseTableModel::Marked(int row, int column) const {
  return column != kKey && (marks_[static_cast<std::size_t>(row)] >> (column - 1) & 1) != 0;
}

QVariant CourseTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || list_ == nullptr) return QVariant();
  const TKurs& kurs = (*list_)[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      if (column == kKey) return Shown(kurs.Schluessel());
      return Shown(ExportWert(SpaltenBilden(kurs.Texte(), kurs.Mehrfach()), ExportColumn(column)));
    case Qt::BackgroundRole:
      return Marked(index.row(), column) ? QVariant(kMarked) : QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
      if (!Marked(index.row(), column)) return QVariant();
      for (const THinweis& hinweis : Hinweise(kurs.Texte(), kurs.Mehrfach())) {
        if (hinweis.Spalte == ExportColumn(column))
          return "Hinweis: " + QString::fromStdString(hinweis.Text);
      }
      return QVariant();
    default:
      return QVariant();
  }
}

QVariant CourseTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  if (orientation == Qt::Vertical) return section + 1;
  if (section == kKey) return QString("Schlüssel");
  return QString::fromUtf8(SpaltenName(ExportColumn(section)));
}

QModelIndex CourseTableModel::NextHint(const QModelIndex& from, bool backwards) const {
  const long long cells = static_cast<long long>(marks_.size()) * kColumns;
  if (hints_ == 0 || cells == 0) return QModelIndex();
  long long at = from.isValid() ? static_cast<long long>(from.row()) * kColumns + from.column()
                                : (backwards ? 0 : -1);
  for (long long step = 0; step < cells; ++step) {
    at = ((backwards ? at - 1 : at + 1) % cells + cells) % cells;
    const int row = static_cast<int>(at / kColumns), column = static_cast<int>(at % kColumns);
    if (Marked(row, column)) return index(row, column);
  }
  return QModelIndex();
}
