#pragma once

#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "KolvoBufferUnit.h"
#include "KolvoCourseTableUnit.h"
#include "KolvoDialogUnit.h"
#include "KolvoFrameUnit.h"
#include "KolvoHelpUnit.h"
#include "KolvoKursUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"
#include "KolvoStepUnit.h"
#include "ui_KolvoUnit.h"

// The program's one window. It leads through the three steps from top to
// bottom: open and read the import file, convert every course, save the export
// file. It owns the one stream open at a time (Puffer) and the course list, and
// shows what the reader and the writer report. The steps' file work runs on a
// thread of its own (StepWorker), while the window draws and reacts: a click
// that would start another step waits for the step's end, "Beenden" ends the
// program at once. A step that has reported nothing for a few seconds shows
// that it waits, naming the file, and Escape leaves it. Beside the steps, the
// converted courses show as a table, with the cells marked where the export
// differs from the import; F8 and Shift+F8 go from one such hint to the next,
// and the line under the table says the hint of the cell with the focus.
// Ctrl+C copies the selected cells, "Hinweise kopieren" (the table's context
// menu, Ctrl+Shift+C) every hint. F1 and "Hilfe" show the guide, "Über" the
// version and the licences.
class TKolvoForm : public QWidget {
  Q_OBJECT

 public:
  explicit TKolvoForm(QWidget* parent = nullptr);
  ~TKolvoForm() override;

  // Runs the open step with `datei` as if it had been chosen in the open
  // dialog: for a file dropped on the window, or on the program's icon, which
  // starts the program with the file ("Öffnen mit").
  // `datei` as the system spells it.
  void OeffnenMit(const std::string& datei);

  // Whether a step still runs on a thread of the window's: the one under
  // way, or one that was left while it waited for its file. The program
  // then ends without waiting for it (main.cpp).
  bool StepsLeft() const;

 protected:
  void changeEvent(QEvent* event) override;
  // Closing the window while a step runs ends the program at once: no save
  // puts its export in place from then on, and its temporary file goes.
  void closeEvent(QCloseEvent* event) override;
  // F8 goes to the next hint in the table, Shift+F8 to the one before; F1
  // shows the guide; Escape leaves a step that waits.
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
  void OeffnenButtonClick();
  void WandelnButtonClick();
  void SichernButtonClick();
  void BeendenButtonClick();
  void HilfeButtonClick();
  void UeberButtonClick();

  // Shows `dialog`; the file chosen, or an empty text when the user cancelled.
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
  // While a step runs: keeps `click` for the step's end, where the step
  // ended well and did not wait, as the window did with input while its
  // steps ran on its own thread; true then.
  bool Deferred(const std::function<void()>& click);

  // While a step runs: holds back the input to the window's controls, but
  // for "Beenden" and Escape, for the step's end; true when it is held.
  bool HoldInput(QObject* watched, QEvent* event);

  // How a step ended for the window.
  enum class StepEnd { kDone, kLeft, kEnding };
  // Runs `job` on the worker and handles events until it has ended, been
  // left (Escape) or the program ends.
  StepEnd RunStep(const std::shared_ptr<StepJob>& job);
  // Starts the thread and the worker that the next step runs on.
  void StartWorker();
  // Leaves the step under way: its worker is left to finish on its own, its
  // result is no one's, and a new worker takes the next step.
  void LeaveStep();
  // Once a second while a step runs: shows that it waits, or no longer.
  void WatchStep();
  void ShowWait(bool waiting);
  // Goes on after a step that is done; ends the handler of one that was
  // left or whose program ends, without a message.
  void EndOf(StepEnd end, const StepJob& job);
  // What the window shows of a step that was left.
  void AfterLeaving(const StepJob& job);
  // The program's message box, captioned with its title, with one button.
  void ShowMessage(QMessageBox::Icon icon, const std::string& message);

  // Whether a report comes from the step under way, which then does not wait.
  bool FromStep();
  // The worker's reports, of the step under way.
  void ImportGeoeffnet(qint64 kilobytes);
  void ImportFortschritt(qint64 kilobytes);
  void KursAnzahl(qint64 anzahl);
  void WandelFortschritt(qint64 index);
  void ExportFortschritt(qint64 index);
  void StepFinished();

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
  // Released, and made, on the worker's thread only: closing a file may wait.
  std::unique_ptr<TBuffer> Puffer;
  // Shared with a save that was left and may still write it.
  std::shared_ptr<TKursListe> KursListe;
  std::string importDatei_;  // the file KursListe was read from, never to be saved over
  QString gesichert_;        // the name of the last export saved, which "Speichern:" shows
  bool activated_ = false;
  std::int64_t kursAnzahl_ = 0;  // the last count shown

  QThread* thread_ = nullptr;  // the worker's, parentless: it may outlive the window
  QPointer<StepWorker> worker_;
  std::shared_ptr<StepJob> job_;                // the step under way
  std::vector<std::shared_ptr<StepJob>> left_;  // steps left while they waited
  QEventLoop* stepLoop_ = nullptr;              // handles events while the step runs
  StepEnd stepEnd_ = StepEnd::kDone;
  std::vector<std::function<void()>> deferred_;  // clicks for the step's end
  struct HeldInput {
    QPointer<QWidget> receiver;
    std::unique_ptr<QEvent> event;
  };
  std::vector<HeldInput> held_;  // HoldInput()
  QTimer watch_;                 // WatchStep()
  std::int64_t reportsSeen_ = 0;
  int quietSeconds_ = 0;  // without a report
  bool waiting_ = false;  // the window shows that the step waits
  QString title_;         // the caption without the wait
  // The buttons that start steps, as they were when the wait began, and the
  // control that had the focus.
  bool enabledBefore_[3] = {};
  QPointer<QWidget> focusBefore_;
};
