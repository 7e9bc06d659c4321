/*
 * Presents a borrowed course list as a Qt table and marks the cells that have a hint. Show() works
 * out one bit mask for each course and the total of the set bits; marking, searching and numbering
 * then read these masks, while values and hint texts are made from the course when asked for. A
 * row number indexes both the list and the masks, so a list that has changed must be given to
 * Show() again. Bit 0 of a mask belongs to table column 1, because the key in column 0 has no
 * hint.
 */
#include "KolvoCourseTableUnit.h"

#include <QGuiApplication>
#include <QSet>
#include <algorithm>
#include <bit>
#include <cmath>

#include "KolvoDecoderUnit.h"

namespace {

// The export's bytes, Windows-1252, as a person reads them.
QString Shown(std::string_view bytes) { return QString::fromStdString(Windows1252ToUtf8(bytes)); }

// Table column 1 is the export column with the value 0. The key column has no counterpart, so
// callers deal with kKey before they come here.
TSpalteNr ExportColumn(int column) { return static_cast<TSpalteNr>(column - 1); }

// A marked cell stands out as a highlighted word does on paper: light amber
// on a light palette, dark amber on a dark one, so that it stands apart from
// the table's own colour and takes black or white text with a contrast of
// 4.5:1 and more.
const QColor kMarkedLight(255, 221, 128);
const QColor kMarkedDark(110, 75, 0);

// The relative luminance of a colour, by which a contrast is reckoned.
double Luminance(const QColor& colour) {
  // Undoes the sRGB curve of a channel from 0 to 1, since luminance is a sum of linear light. The
  // weights below add up to 1: black gives 0, white 1.
  const auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

// The order of the colours does not matter. The result runs from 1 for equal luminance to 1.05 /
// 0.05 = 21 for black on white; the 0.05 also keeps the divisor above zero.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A value of a table cell as a spreadsheet reads it from tab-separated text:
// in double quotes, themselves doubled, where it holds one.
QString SpreadsheetValue(const QString& value) {
  if (!value.contains('"')) return value;
  // replace() changes its string in place, hence the copy. The value 5"a becomes "5""a".
  return '"' + QString(value).replace("\"", "\"\"") + '"';
}

}  // namespace

QColor CourseTableModel::MarkBackground(const QPalette& palette) {
  // Base is the background that item views paint behind their cells, so it decides whether the
  // palette counts as light.
  return palette.color(QPalette::Base).lightnessF() >= 0.5 ? kMarkedLight : kMarkedDark;
}

QColor CourseTableModel::MarkText(const QPalette& palette) {
  const QColor background = MarkBackground(palette);
  return Contrast(background, Qt::black) >= Contrast(background, Qt::white) ? QColor(Qt::black)
                                                                            : QColor(Qt::white);
}

CourseTableModel::CourseTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset brackets every change to the list, the masks and the total, so that views drop their
// old indexes and never ask in between. A null list leaves an empty table with no hints.
void CourseTableModel::Show(const TKursListe* list) {
  beginResetModel();
  list_ = list;
  marks_.clear();
  hinweisAnzahl_ = 0;
  if (list_ != nullptr) {
    marks_.reserve(list_->size());
    for (const TKurs& kurs : *list_) {
      marks_.push_back(HinweisSpalten(kurs.Texte(), kurs.Mehrfach()));
      hinweisAnzahl_ += std::popcount(marks_.back());
    }
  }
  endResetModel();
}

void CourseTableModel::Clear() { Show(nullptr); }

// A valid parent is a cell, and cells of a table have no children, so the answer for it is 0.
int CourseTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || list_ == nullptr ? 0 : static_cast<int>(list_->size());
}

int CourseTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

bool CourseTableModel::Marked(int row, int column) const {
  // The key is ruled out first, as column - 1 would be a negative shift for it. For column 3 the
  // mask is shifted by 2, which brings that column's bit to the lowest place.
  return column != kKey && (marks_[static_cast<std::size_t>(row)] >> (column - 1) & 1) != 0;
}

QVariant CourseTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || list_ == nullptr || index.row() >= rowCount() ||
      index.column() >= kColumns)
    return QVariant();
  const TKurs& kurs = (*list_)[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      if (column == kKey) return Shown(kurs.Schluessel());
      // The columns are formed from the course for each cell asked for, and one value is taken
      // from them; nothing is cached.
      return Shown(ExportWert(SpaltenBilden(kurs.Texte(), kurs.Mehrfach()), ExportColumn(column)));
    case Qt::BackgroundRole:
      // An empty value leaves the view to its usual colours. The palette is read at each call, so
      // marks follow a change between light and dark.
      if (!Marked(index.row(), column)) return QVariant();
      return MarkBackground(QGuiApplication::palette());
    case Qt::ForegroundRole:
      if (!Marked(index.row(), column)) return QVariant();
      return MarkText(QGuiApplication::palette());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
      if (!Marked(index.row(), column)) return QVariant();
      return "Hinweis: " + HinweisText(index.row(), column);
    default:
      return QVariant();
  }
}

QString CourseTableModel::HinweisText(int row, int column) const {
  const TKurs& kurs = (*list_)[static_cast<std::size_t>(row)];
  // The first hint for the column is the one shown. Callers check Marked() first, which also keeps
  // the key column out.
  for (const THinweis& hinweis : Hinweise(kurs.Texte(), kurs.Mehrfach())) {
    if (hinweis.Spalte == ExportColumn(column)) return QString::fromStdString(hinweis.Text);
  }
  return QString();
}

QString CourseTableModel::HinweisZeile(const QModelIndex& cell) const {
  if (!cell.isValid() || list_ == nullptr || !Marked(cell.row(), cell.column())) return QString();
  // Counted when asked: a few instructions a course, where a count kept for
  // every course would take memory for each.
  std::int64_t number = 1;
  // Counts the hints of all earlier rows, so the cost grows with the row number.
  for (int row = 0; row < cell.row(); ++row)
    number += std::popcount(marks_[static_cast<std::size_t>(row)]);
  // Selects the bits left of the cell: column 3 gives binary 011, for columns 1 and 2. With two
  // hints in earlier rows and the mask 101 here, the number is 1 + 2 + 1 = 4.
  const unsigned before = (1u << (cell.column() - 1)) - 1;
  number +=
      std::popcount(static_cast<unsigned>(marks_[static_cast<std::size_t>(cell.row())]) & before);
  // The hint's text is filled in last, so that a "%1" within it is not taken for a place to fill.
  return QString("Hinweis %1 von %2: %3")
      .arg(number)
      .arg(hinweisAnzahl_)
      .arg(HinweisText(cell.row(), cell.column()));
}

QString CourseTableModel::AlleHinweise() const {
  QString text;
  if (list_ == nullptr) return text;
  for (std::size_t row = 0; row < list_->size(); ++row) {
    // The mask spares building the hints of courses that have none.
    if (marks_[row] == 0) continue;
    const TKurs& kurs = (*list_)[row];
    for (const THinweis& hinweis : Hinweise(kurs.Texte(), kurs.Mehrfach()))
      text +=
          QString::fromStdString(HinweisMitOrt(kurs.ImportZeile(), kurs.Schluessel(), hinweis)) +
          '\n';
  }
  return text;
}

QString CourseTableModel::CellsAsText(const QModelIndexList& cells) const {
  if (cells.isEmpty()) return QString();
  std::vector<int> rows, columns;
  for (const QModelIndex& cell : cells) {
    rows.push_back(cell.row());
    columns.push_back(cell.column());
  }
  // The cells may come in any order and repeat rows and columns; sorted and without duplicates,
  // the numbers span the grid to write. Cells at row 2, column 1 and row 5, column 3 give two
  // lines of two values, each with one left empty.
  for (std::vector<int>* numbers : {&rows, &columns}) {
    std::sort(numbers->begin(), numbers->end());
    numbers->erase(std::unique(numbers->begin(), numbers->end()), numbers->end());
  }
  const QSet<QModelIndex> selected(cells.begin(), cells.end());
  QStringList lines;
  QStringList names;
  for (const int column : columns)
    names << headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  lines << names.join('\t');
  for (const int row : rows) {
    QStringList values;
    for (const int column : columns) {
      const QModelIndex cell = index(row, column);
      values << (selected.contains(cell) ? SpreadsheetValue(data(cell, Qt::DisplayRole).toString())
                                         : QString());
    }
    lines << values.join('\t');
  }
  return lines.join('\n') + '\n';
}

QVariant CourseTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  // Rows are counted from 1 for the reader, from 0 in the model.
  if (orientation == Qt::Vertical) return section + 1;
  if (section == kKey) return QString("Schlüssel");
  return QString::fromUtf8(SpaltenName(ExportColumn(section)));
}

QModelIndex CourseTableModel::NaechsterHinweis(const QModelIndex& from, bool backwards) const {
  const long long cells = static_cast<long long>(marks_.size()) * kColumns;
  if (hinweisAnzahl_ == 0 || cells == 0) return QModelIndex();
  // The start lies one step outside the search: without a valid cell, -1 leads forwards to cell 0,
  // and 0 leads backwards to the last cell.
  long long at = from.isValid() ? static_cast<long long>(from.row()) * kColumns + from.column()
                                : (backwards ? 0 : -1);
  for (long long step = 0; step < cells; ++step) {
    // In C++ the remainder of a negative number is not positive, so the count is added and the
    // remainder taken again: with 12 cells, -1 becomes 11. The start cell comes last in the round,
    // so a lone marked cell is found again from itself.
    at = ((backwards ? at - 1 : at + 1) % cells + cells) % cells;
    const int row = static_cast<int>(at / kColumns), column = static_cast<int>(at % kColumns);
    if (Marked(row, column)) return index(row, column);
  }
  return QModelIndex();
}
