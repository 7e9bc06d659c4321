#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPalette>
#include <cstdint>
#include <vector>

#include "KolvoHinweisUnit.h"
#include "KolvoKursListeUnit.h"

// The converted courses as a table, one row a course in the export's order:
// the course's key, then the export's columns that vary, each value as the
// export line holds it. A view over the course list, which it neither copies
// nor changes: the values are made from a course when a row shows. A cell
// where the line differs from the import (KolvoHinweisUnit) is marked: its
// background, its tooltip and its description for screen readers give the
// hint.
class CourseTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The table's columns: the key, then the export's.
  static constexpr int kKey = 0;
  static constexpr int kColumns = 1 + static_cast<int>(kSpaltenNr);

  explicit CourseTableModel(QObject* parent = nullptr);

  // Shows `list`, whose lines were just built; `list` must outlive the
  // showing, until Show() or Clear() is called again.
  void Show(const TKursListe* list);
  // Shows no course.
  void Clear();

  // The number of marked cells.
  std::int64_t HinweisAnzahl() const { return hinweisAnzahl_; }
  // The hint of `cell` in words, with its number among all of them in
  // reading order, as the line under the table shows it ("Hinweis 3 von 41:
  // Lehrer „Müller“ wird zu „MüLL“: ..."); empty for a cell without one.
  QString HinweisZeile(const QModelIndex& cell) const;
  // Every hint of the list, a line each, as kolvo-wandeln --hinweise prints
  // them: the import's line, the course's key, the hint.
  QString AlleHinweise() const;
  // The cells as a spreadsheet takes them: the names of their columns, then
  // a line for each of their rows, the values separated by tabs; a cell
  // within that holds no selected one stays empty.
  QString CellsAsText(const QModelIndexList& cells) const;

  // The colours of a marked cell on `palette`: a highlighter's amber, light
  // on a light palette and dark on a dark one, and black or white text,
  // whichever reads better on it.
  static QColor MarkBackground(const QPalette& palette);
  static QColor MarkText(const QPalette& palette);
  // The next marked cell after `from` in reading order (before it with
  // `backwards`), from the start again after the end; invalid when there is
  // none.
  QModelIndex NaechsterHinweis(const QModelIndex& from, bool backwards = false) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  bool Marked(int row, int column) const;
  // The hint of a marked cell in words.
  QString HinweisText(int row, int column) const;

  const TKursListe* list_ = nullptr;
  std::vector<std::uint8_t> marks_;  // for each course, the columns with a hint (HinweisSpalten)
  std::int64_t hinweisAnzahl_ = 0;
};
