#pragma once

#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <memory>

#include "KolvoBufferUnit.h"
#include "KolvoCourseTableUnit.h"
#include "KolvoDialogUnit.h"
#include "KolvoFrameUnit.h"
#include "KolvoHelpUnit.h"
#include "KolvoKursUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"
#include "ui_KolvoUnit.h"

// The program's one window. It leads through the three steps from top to
// bottom: open and read the import file, convert every course, save the export
// file. It owns the one stream open at a time (Puffer) and the course list, and
// shows what the reader and the writer report, each control repainted at once
// since no events are handled while a step runs. Beside the steps, the
// converted courses show as a table, with the cells marked where the export
// differs from the import; F8 and Shift+F8 go from one such hint to the next,
// and the line under the table says the hint of the cell with the focus.
// Ctrl+C copies the selected cells, "Hinweise kopieren" (the table's context
// menu, Ctrl+Shift+C) every hint. F1 and "Hilfe" show the guide, "Über" the
// version and the licences.
class TKolvoForm : public QWidget, private ImportReceiver, private ExportReceiver {
  Q_OBJECT

 public:
  explicit TKolvoForm(QWidget* parent = nullptr);
  ~TKolvoForm() override;

  // Runs the open step with `datei` as if it had been chosen in the open
  // dialog: for a file dropped on the window, or on the program's icon, which
  // starts the program with the file ("Öffnen mit").
  // `datei` as the system spells it.
  void OeffnenMit(const std::string& datei);

 protected:
  void changeEvent(QEvent* event) override;
  // F8 goes to the next hint in the table, Shift+F8 to the one before; F1
  // shows the guide.
  void keyPressEvent(QKeyEvent* event) override;
  // Ctrl+C on the table copies the selected cells, not only the one with the
  // focus.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // One file dragged over the window may be dropped on it; anything else, a
  // folder or several files among it, is refused.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FormActivate();
  // Centres the window with its frame on the screen's free area; the frame is
  // known only once the window manager has put it around the shown window.
  void CentreOnScreen();
  // After a dialog has closed: lets the display tell the window what the
  // dialog uncovered, and the window repaint it, before a step that handles
  // no events.
  void ShowUncovered();
  void OeffnenButtonClick();
  void WandelnButtonClick();
  void SichernButtonClick();
  void BeendenButtonClick();
  void HilfeButtonClick();
  void UeberButtonClick();

  // Shows `dialog`; the file chosen, once the window shows again what the
  // dialog covered, or an empty text when the user cancelled.
  std::string ChooseFile(KolvoFileChooser& dialog);
  void DateiOeffnen();
  // Opens `datei`, shows its name and size, and reads its courses. A pipe is
  // not waited for: the window must never hang on a file.
  void DateiLesen(const std::string& datei);
  void KurseWandeln();
  void DateiSichern();

  // Runs one handler's work; a failure ends it there and is shown in the
  // program's error box, and the window goes on with the state it left.
  void Guarded(const std::function<void()>& work);
  // The program's message box, captioned with its title, with one button.
  void ShowMessage(QMessageBox::Icon icon, const std::string& message);

  // ImportReceiver
  void ImportFortschritt(std::int64_t position) override;
  void ImportBeginn() override;
  void KursAnzahl(std::int64_t anzahl) override;
  // ExportReceiver
  void ExportBeginn() override;
  void ExportFortschritt(std::int64_t index) override;

  // Sets the bar to a reported value when a frame is due (FrameClock).
  void ShowProgress(QProgressBar* bar, std::int64_t value);
  // Shows the course count read so far in both count labels.
  void ShowCount();
  // Sizes the table's rows and columns once, for any number of courses.
  void FitColumns();
  // Shows the converted courses in the table, or none, with the line above it.
  void ShowCourses();
  void ClearCourses();
  // Selects the next cell with a hint (the one before with `backwards`).
  void ZumHinweis(bool backwards);
  // Shows the hint of the cell with the focus in the line under the table,
  // and tells a screen reader.
  void ZeigeHinweis(const QModelIndex& cell);
  // The selected cells, or every hint, to the clipboard as text.
  void CopyCells();
  void HinweiseKopieren();

  Ui::KolvoForm ui;            // the controls of the Designer form, under their names there
  CourseTableModel* courses_;  // the table's rows: KursListe
  KolvoHelpWindow* help_;      // the guide, in a window of its own
  QString noCourses_;          // what the line above the table says without courses
  KolvoFileChooser OpenDialog;
  KolvoFileChooser SaveDialog;
  std::unique_ptr<TBuffer> Puffer;
  TKursListe KursListe;
  std::string importDatei_;  // the file KursListe was read from, never to be saved over
  bool activated_ = false;
  FrameClock frame_;
  // The last reports, shown at the latest when their step ends.
  std::int64_t importKilobytes_ = 0;
  std::int64_t kursAnzahl_ = 0;
  std::int64_t exportIndex_ = 0;
};
