#include "KolvoUnit.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <climits>

#include "KolvoAboutUnit.h"
#include "KolvoBytesUnit.h"
#include "KolvoDialogUnit.h"
#include "KolvoFileUnit.h"
#include "KolvoStartUnit.h"
#include "KolvoWandlerUnit.h"

namespace {

// The keys of "Hinweise kopieren": Ctrl+C with Shift, for more than the cells.
const QKeySequence kHinweiseKopieren(Qt::CTRL | Qt::SHIFT | Qt::Key_C);

// Ends a handler whose step was left, or whose program ends, where a failure
// would end it, but without a message: the window shows what is left.
struct StepNotDone {};

// A step that has reported nothing for this long waits for its file, as far
// as a person can tell: a network drive or a USB stick that does not answer.
constexpr int kWaitShownAfterSeconds = 3;

// A progress bar holds an int; a maximum of 0 shows an empty bar, not Qt's
// busy animation.
void SetMaximum(QProgressBar* bar, std::int64_t maximum) {
  bar->setMaximum(static_cast<int>(std::clamp<std::int64_t>(maximum, 1, INT_MAX)));
}

// Sets the bar, which repaints itself at once when its new value changes
// what it shows.
void Show(QProgressBar* bar, std::int64_t value) {
  bar->setValue(static_cast<int>(std::clamp<std::int64_t>(value, 0, bar->maximum())));
}

void Show(QLabel* label, const QString& text) {
  if (label->text() == text) return;
  label->setText(text);
  label->repaint();
}

QString FileNameOnly(const std::string& path) {
  return QFileInfo(ShownName(Printable(path))).fileName();
}

// The one file that a drag carries, as the system spells its name, or an
// empty text when it carries anything else: text, several files, a folder,
// something that is no local file.
std::string OneFile(const QMimeData* data) {
  if (data == nullptr || data->urls().size() != 1) return std::string();
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return std::string();
#ifdef Q_OS_WIN
  const std::string path = url.toLocalFile().toStdString();
#else
  // The address carries the name's bytes, also those that are no UTF-8.
  const std::string path =
      QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
#endif
  if (path.empty() || SystemFiles().IsFolder(path)) return std::string();
  return path;
}

// Qt gives a window of the plain widget class the role of a client area; a
// screen reader should meet this one as the window it is.
QAccessibleInterface* AccessibleForm(const QString& className, QObject* object) {
  if (className != TKolvoForm::staticMetaObject.className() || !object->isWidgetType())
    return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// A window manager cuts a caption that is wider than the box's title bar leaves
// room for beside its buttons. Its title font is not known here; a bold font a
// third larger than the program's stands in for it.
void KeepCaptionWhole(QMessageBox& box) {
  QFont title = box.font();
  title.setBold(true);
  title.setPixelSize(QFontInfo(title).pixelSize() * 4 / 3);
  const QFontMetrics metrics(title);
  // Room for the caption, the window menu's icon and three buttons.
  const int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
}

// Gives the label a font of `family` at `pixels` pixels, as the layout is
// made in pixels.
void SetFont(QLabel* label, const char* family, int pixels) {
  QFont font = label->font();
  font.setFamily(InstalledFamily(family));
  font.setPixelSize(pixels);
  label->setFont(font);
}

// The title, the maker and the names of the files stand in dark red, on the
// window's colour or on a panel's.
void SetDarkRed(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(label->foregroundRole(), QColor(128, 0, 0));
  label->setPalette(palette);
}

}  // namespace

TKolvoForm::TKolvoForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      // Qt matches the patterns with the file system's case: on Linux "*.TXT"
      // alone would hide every "kurse.txt".
      OpenDialog(QFileDialog::AcceptOpen, "Textdateien (*.TXT *.txt)"),
      SaveDialog(QFileDialog::AcceptSave, "ASD-PC-Dateien (*.TXT *.txt)", "Kolvo.txt") {
  // Before the form: Qt makes an accessible object once and keeps it.
  static const bool accessible = (QAccessible::installFactory(AccessibleForm), true);
  Q_UNUSED(accessible);
  ui.setupUi(this);
  // Fonts and colours are set here, not by style sheets: a style sheet would
  // have Qt parse it and give each of these labels a style of its own before
  // the window first shows, a good part of its start.
  SetFont(ui.Label1, "MS Sans Serif", 32);
  SetFont(ui.Label2, "Arial", 19);
  SetFont(ui.Label14, "MS Sans Serif", 8);
  // Labels size themselves to their text, so that no font cuts a caption off.
  for (QLabel* label :
       {ui.Label1, ui.Label12, ui.Label13, ui.Label2, ui.Label14, ui.Label3, ui.Label4, ui.Label5,
        ui.Label6, ui.Label7, ui.Label8, ui.Label9, ui.Label10, ui.Label11})
    label->adjustSize();
  for (QFrame* panel : {ui.Panel1, ui.Panel2, ui.Panel3, ui.Panel4})
    panel->setBackgroundRole(QPalette::Button);
  // After the panels' colour, on which the role of their labels' text depends.
  for (QLabel* label : {ui.Label1, ui.Label12, ui.Label2, ui.ImpFeld, ui.ExpFeld})
    SetDarkRed(label);
  for (QProgressBar* bar : {ui.ImpBar, ui.WandBar, ui.ExpBar}) SetMaximum(bar, 0);
  // Nothing to convert or save yet, even before the window is first activated.
  ui.WandelnButton->setEnabled(false);
  ui.SichernButton->setEnabled(false);
  ui.OeffnenButton->setFocus();
  setAcceptDrops(true);

  courses_ = new CourseTableModel(this);
  noCourses_ = ui.HinweisFeld->text();
  ui.KursTabelle->setModel(courses_);
  FitColumns();
  // The hint line stands on the panel's colour, as a button's text does.
  ui.HinweisText->setForegroundRole(QPalette::ButtonText);
  connect(ui.KursTabelle->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TKolvoForm::ZeigeHinweis);
  ui.KursTabelle->installEventFilter(this);
  auto* copyCells = new QAction("Kopieren", ui.KursTabelle);
  copyCells->setShortcut(QKeySequence::Copy);
  copyCells->setShortcutContext(Qt::WidgetShortcut);
  connect(copyCells, &QAction::triggered, this, &TKolvoForm::CopyCells);
  auto* copyHinweise = new QAction("Hinweise kopieren", ui.KursTabelle);
  copyHinweise->setShortcut(kHinweiseKopieren);
  copyHinweise->setShortcutContext(Qt::WindowShortcut);
  connect(copyHinweise, &QAction::triggered, this, &TKolvoForm::HinweiseKopieren);
  ui.KursTabelle->addActions({copyCells, copyHinweise});
  help_ = new KolvoHelpWindow(this);

  connect(ui.OeffnenButton, &QPushButton::clicked, this, &TKolvoForm::OeffnenButtonClick);
  connect(ui.WandelnButton, &QPushButton::clicked, this, &TKolvoForm::WandelnButtonClick);
  connect(ui.SichernButton, &QPushButton::clicked, this, &TKolvoForm::SichernButtonClick);
  connect(ui.BeendenButton, &QPushButton::clicked, this, &TKolvoForm::BeendenButtonClick);
  connect(ui.HilfeButton, &QPushButton::clicked, this, &TKolvoForm::HilfeButtonClick);
  connect(ui.UeberButton, &QPushButton::clicked, this, &TKolvoForm::UeberButtonClick);

  KursListe = std::make_shared<TKursListe>();
  watch_.setInterval(1000);
  connect(&watch_, &QTimer::timeout, this, &TKolvoForm::WatchStep);
  CentreOnScreen();
}

TKolvoForm::~TKolvoForm() {
  // The worker is idle here (main.cpp ends the program otherwise); a worker
  // that was left goes by itself once its step ends.
  if (thread_ == nullptr) return;
  thread_->quit();
  thread_->wait();
  delete thread_;
}

bool TKolvoForm::StepsLeft() const {
  if (job_) return true;
  for (const auto& job : left_) {
    if (!job->finished) return true;
  }
  return false;
}

void TKolvoForm::StartWorker() {
  thread_ = new QThread;
  auto* worker = new StepWorker;
  worker->moveToThread(thread_);
  connect(thread_, &QThread::finished, worker, &QObject::deleteLater);
  // The reports that are due wait until they are shown.
  constexpr auto kShown = Qt::BlockingQueuedConnection;
  connect(worker, &StepWorker::Opened, this, &TKolvoForm::ImportGeoeffnet, kShown);
  connect(worker, &StepWorker::ImportProgress, this, &TKolvoForm::ImportFortschritt, kShown);
  connect(worker, &StepWorker::CountProgress, this, &TKolvoForm::KursAnzahl, kShown);
  connect(worker, &StepWorker::ConvertProgress, this, &TKolvoForm::WandelFortschritt, kShown);
  connect(worker, &StepWorker::ExportProgress, this, &TKolvoForm::ExportFortschritt, kShown);
  connect(worker, &StepWorker::Finished, this, &TKolvoForm::StepFinished, Qt::QueuedConnection);
  worker_ = worker;
  thread_->start();
}

void TKolvoForm::changeEvent(QEvent* event) {
  // Qt activates the window again after every dialog and message box; the
  // handler belongs to the first activation only.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
    activated_ = true;
    CentreOnScreen();
    FormActivate();
  }
  QWidget::changeEvent(event);
}

void TKolvoForm::FormActivate() {
  // The buttons' first state was set when the window was built, so that a
  // file the program was started with, opened before the window is first
  // active, keeps the state its open gave.
}

void TKolvoForm::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  const QRect framed = frameGeometry();
  // move() places the frame's corner.
  move(free.x() + (free.width() - framed.width()) / 2,
       free.y() + std::max(0, (free.height() - framed.height()) / 2));
}

void TKolvoForm::Guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const StepNotDone&) {
  } catch (const std::exception& error) {
    ShowMessage(QMessageBox::Critical, UserMessage(error));
  }
}

void TKolvoForm::ShowMessage(QMessageBox::Icon icon, const std::string& message) {
  QMessageBox box(icon, QApplication::applicationName(),
                  QString::fromStdString(WithFullStop(message)), QMessageBox::Ok, this);
  KeepCaptionWhole(box);
  box.exec();
}

bool TKolvoForm::Deferred(const std::function<void()>& click) {
  if (!job_) return false;
  // A step that waits has these buttons disabled; a drop is refused.
  if (!waiting_) deferred_.push_back(click);
  return true;
}

void TKolvoForm::OeffnenButtonClick() {
  if (Deferred([this] { OeffnenButtonClick(); })) return;
  Guarded([this] {
    DateiOeffnen();
    ui.WandelnButton->setEnabled(true);
    ui.SichernButton->setEnabled(false);
  });
}

void TKolvoForm::OeffnenMit(const std::string& datei) {
  if (Deferred([this, datei] { OeffnenMit(datei); })) return;
  OpenDialog.Remember(datei);
  Guarded([this, datei] {
    DateiLesen(datei);
    ui.WandelnButton->setEnabled(true);
    ui.SichernButton->setEnabled(false);
  });
}

void TKolvoForm::keyPressEvent(QKeyEvent* event) {
  // Whatever control has the focus, F8 and F1 come here unless the control
  // takes them, which none does.
  if (event->key() == Qt::Key_F8) {
    ZumHinweis(event->modifiers() & Qt::ShiftModifier);
    return;
  }
  if (event->key() == Qt::Key_F1) {
    HilfeButtonClick();
    return;
  }
  if (event->key() == Qt::Key_Escape && waiting_) {
    LeaveStep();
    return;
  }
  // Where the shortcut of "Hinweise kopieren" did not take it first.
  if (QKeySequence(event->keyCombination()) == kHinweiseKopieren) {
    HinweiseKopieren();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TKolvoForm::eventFilter(QObject* watched, QEvent* event) {
  if (HoldInput(watched, event)) return true;
  // The table would copy the one cell with the focus itself.
  if (watched == ui.KursTabelle && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopyCells();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TKolvoForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!OneFile(event->mimeData()).empty()) event->acceptProposedAction();
}

void TKolvoForm::dropEvent(QDropEvent* event) {
  const std::string datei = OneFile(event->mimeData());
  if (datei.empty()) return;
  event->acceptProposedAction();
  // The dragging program waits until the drop returns; the file is read once
  // it has, as after a click.
  QMetaObject::invokeMethod(
      this, [this, datei] { OeffnenMit(datei); }, Qt::QueuedConnection);
}

void TKolvoForm::WandelnButtonClick() {
  if (Deferred([this] { WandelnButtonClick(); })) return;
  Guarded([this] { KurseWandeln(); });
}

void TKolvoForm::SichernButtonClick() {
  if (Deferred([this] { SichernButtonClick(); })) return;
  Guarded([this] { DateiSichern(); });
}

void TKolvoForm::BeendenButtonClick() { close(); }

void TKolvoForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!StepsLeft()) return;
  // No save of a step may put its export in place from now on; where one is
  // renaming this moment, the rename is the system's, and so is its file.
  bool renaming = false;
  if (job_) left_.push_back(job_);
  for (const auto& job : left_) {
    job->left = true;
    if (!job->gate.Close()) renaming = true;
  }
  if (!renaming) RemoveTemporaryFiles();
  stepEnd_ = StepEnd::kEnding;
  // Every event loop ends, the step's too; main.cpp then ends the program
  // without waiting for the worker.
  QCoreApplication::exit(0);
}

bool TKolvoForm::HoldInput(QObject* watched, QEvent* event) {
  if (!job_) return false;
  const QEvent::Type type = event->type();
  const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
  if (!key && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this || widget == ui.BeendenButton) return false;
  if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return false;
  held_.push_back({widget, std::unique_ptr<QEvent>(event->clone())});
  return true;
}

TKolvoForm::StepEnd TKolvoForm::RunStep(const std::shared_ptr<StepJob>& job) {
  // Started with the first step, not to delay the window's start.
  if (thread_ == nullptr) StartWorker();
  job_ = job;
  stepEnd_ = StepEnd::kDone;
  reportsSeen_ = 0;
  quietSeconds_ = 0;
  watch_.start();
  QEventLoop loop;
  stepLoop_ = &loop;
  qApp->installEventFilter(this);
  QMetaObject::invokeMethod(
      worker_, [worker = worker_.data(), job] { worker->Run(job); }, Qt::QueuedConnection);
  loop.exec();
  stepLoop_ = nullptr;
  if (stepEnd_ == StepEnd::kEnding) return stepEnd_;
  qApp->removeEventFilter(this);
  watch_.stop();
  ShowWait(false);
  job_.reset();
  std::vector<std::function<void()>> clicks;
  clicks.swap(deferred_);
  std::vector<HeldInput> held;
  held.swap(held_);
  // The input made while the step ran comes once it has ended well, as input
  // queued behind a step on the window's thread came; an error box, like
  // any dialog, would have taken it.
  if (stepEnd_ != StepEnd::kDone || job->failure) return stepEnd_;
  for (HeldInput& input : held) {
    if (input.receiver) QCoreApplication::postEvent(input.receiver, input.event.release());
  }
  if (!clicks.empty()) {
    QTimer::singleShot(0, this, [this, clicks] {
      for (const auto& click : clicks) click();
    });
  }
  return stepEnd_;
}

void TKolvoForm::StepFinished() {
  if (sender() != worker_ || stepLoop_ == nullptr) return;
  stepLoop_->quit();
}

void TKolvoForm::LeaveStep() {
  job_->left = true;
  // A rename under way now is the system's; the export it gives is not shown.
  job_->gate.Close();
  std::erase_if(left_, [](const auto& job) { return job->finished.load(); });
  left_.push_back(job_);
  // The worker finishes the step on its own, and goes with its thread.
  worker_->disconnect(this);
  connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
  thread_->quit();
  StartWorker();
  stepEnd_ = StepEnd::kLeft;
  if (stepLoop_ != nullptr) stepLoop_->quit();
}

void TKolvoForm::WatchStep() {
  if (!job_) return;
  const std::int64_t reports = job_->reports.load(std::memory_order_relaxed);
  if (reports != reportsSeen_) {
    reportsSeen_ = reports;
    quietSeconds_ = 0;
    ShowWait(false);
    return;
  }
  if (++quietSeconds_ >= kWaitShownAfterSeconds) ShowWait(true);
}

void TKolvoForm::ShowWait(bool waiting) {
  if (waiting == waiting_) return;
  waiting_ = waiting;
  QPushButton* const buttons[] = {ui.OeffnenButton, ui.WandelnButton, ui.SichernButton};
  if (waiting) {
    focusBefore_ = QApplication::focusWidget();
    for (int i = 0; i < 3; ++i) {
      enabledBefore_[i] = buttons[i]->isEnabled();
      buttons[i]->setEnabled(false);
    }
    title_ = windowTitle();
    setWindowTitle(QString("%1 – Warte auf %2 …").arg(title_, FileNameOnly(job_->datei)));
  } else {
    setWindowTitle(title_);
    for (int i = 0; i < 3; ++i) buttons[i]->setEnabled(enabledBefore_[i]);
    if (focusBefore_ && focusBefore_->isEnabled()) focusBefore_->setFocus();
  }
}

void TKolvoForm::HilfeButtonClick() { help_->ShowGuide(); }

void TKolvoForm::UeberButtonClick() {
  KolvoAboutDialog about(this);
  about.exec();
}

std::string TKolvoForm::ChooseFile(KolvoFileChooser& dialog) { return dialog.Choose(this); }

void TKolvoForm::DateiOeffnen() {
  const std::string name = ChooseFile(OpenDialog);
  if (!name.empty()) DateiLesen(name);
}

void TKolvoForm::DateiLesen(const std::string& name) {
  ui.ImpFeld->setText(FileNameOnly(name));
  auto job = std::make_shared<StepJob>();
  job->kind = StepJob::Kind::kLesen;
  job->datei = name;
  job->umlaute = ui.WandelCheck->isChecked();
  job->puffer = std::move(Puffer);  // released before the open
  job->kursListe = std::make_shared<TKursListe>();
  job->shownImport = ui.ImpBar->value();
  EndOf(RunStep(job), *job);
  Puffer = std::move(job->puffer);  // also a stream whose reading failed
  // However reading ended once the file was open, the last reports are shown.
  if (KursListe == job->kursListe) {
    Show(ui.ImpBar, job->importKilobytes);
    kursAnzahl_ = job->kursAnzahl;
    ShowCount();
    if (!job->failure) Show(ui.ImpBar, job->kilobytes);  // a finished step looks finished
  }
  if (job->failure) std::rethrow_exception(job->failure);
}

void TKolvoForm::KurseWandeln() {
  const auto anzahl = static_cast<std::int64_t>(KursListe->size());
  SetMaximum(ui.WandBar, anzahl);
  SetMaximum(ui.ExpBar, anzahl);
  // The table shows no list while it is converted.
  courses_->Clear();
  auto job = std::make_shared<StepJob>();
  job->kind = StepJob::Kind::kWandeln;
  // Only a converted list is saved: one that a save that was left may still
  // be writing is converted already.
  for (const auto& left : left_) {
    if (!left->finished && left->kursListe == KursListe) job->gewandelt = true;
  }
  job->datei = importDatei_;
  job->puffer = std::move(Puffer);  // closes the import file once converted
  job->kursListe = KursListe;
  job->shownWandel = ui.WandBar->value();
  EndOf(RunStep(job), *job);
  Show(ui.WandBar, anzahl);
  ShowCourses();
  ui.SichernButton->setEnabled(true);
}

void TKolvoForm::EndOf(StepEnd end, const StepJob& job) {
  if (end == StepEnd::kDone) return;
  if (end == StepEnd::kLeft) AfterLeaving(job);
  throw StepNotDone();
}

void TKolvoForm::AfterLeaving(const StepJob& job) {
  if (job.kind == StepJob::Kind::kSichern) {
    ui.ExpFeld->setText(gesichert_);
    return;
  }
  // The list belongs to the step left: the window goes on without courses.
  if (KursListe != job.kursListe) return;
  KursListe = std::make_shared<TKursListe>();
  kursAnzahl_ = 0;
  ShowCount();
  ClearCourses();
  ui.SichernButton->setEnabled(false);
}

void TKolvoForm::FitColumns() {
  // Rows of one height and columns of fixed widths: a hundred thousand
  // courses scroll at once, with nothing to measure. Each column of the
  // export is as wide as its name or its widest value, the key takes the
  // rest of the table's width, and no column is hidden sideways.
  QTableView* table = ui.KursTabelle;
  const QFontMetrics metrics = table->fontMetrics();
  const int padding = 12;
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
  table->verticalHeader()->setFixedWidth(metrics.horizontalAdvance("100000") + padding);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The widest value of each column: as many wide letters as it takes from
  // its text, and what follows the value (WoStd's Anhang).
  const auto widest = [](TSpalteNr spalte) {
    const TSpaltenFormat& format = Format(spalte);
    const auto letters = static_cast<int>(std::max(format.Laenge, format.Konstante.size()));
    return QString(letters, 'M') + QString::fromUtf8(format.Anhang);
  };
  int used = 0;
  for (int column = 1; column < CourseTableModel::kColumns; ++column) {
    const QString name = courses_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const int width =
        std::max(metrics.horizontalAdvance(name),
                 metrics.horizontalAdvance(widest(static_cast<TSpalteNr>(column - 1)))) +
        padding;
    table->setColumnWidth(column, width);
    used += width;
  }
  const int free = table->width() - 2 * table->frameWidth() - table->verticalHeader()->width() -
                   table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - used;
  table->setColumnWidth(CourseTableModel::kKey,
                        std::max(free, metrics.horizontalAdvance("Schlüssel") + padding));
}

void TKolvoForm::ShowCourses() {
  courses_->Show(KursListe.get());
  const auto anzahl = static_cast<std::int64_t>(KursListe->size());
  const std::int64_t hinweise = courses_->HinweisAnzahl();
  ui.HinweisFeld->setText(QString("%1 %2, %3 %4")
                              .arg(anzahl)
                              .arg(anzahl == 1 ? "Kurs" : "Kurse")
                              .arg(hinweise)
                              .arg(hinweise == 1 ? "Hinweis" : "Hinweise"));
}

void TKolvoForm::ClearCourses() {
  courses_->Clear();
  ui.HinweisFeld->setText(noCourses_);
  ZeigeHinweis(QModelIndex());
}

void TKolvoForm::ZeigeHinweis(const QModelIndex& cell) {
  const QString line = courses_->HinweisZeile(cell);
  if (ui.HinweisText->text() == line) return;
  ui.HinweisText->setText(line);
  QAccessibleEvent changed(ui.HinweisText, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
}

void TKolvoForm::CopyCells() {
  const QString text = courses_->CellsAsText(ui.KursTabelle->selectionModel()->selectedIndexes());
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TKolvoForm::HinweiseKopieren() {
  const QString text = courses_->AlleHinweise();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TKolvoForm::ZumHinweis(bool backwards) {
  const QModelIndex hint = courses_->NaechsterHinweis(ui.KursTabelle->currentIndex(), backwards);
  if (!hint.isValid()) return;
  ui.KursTabelle->setFocus();
  ui.KursTabelle->setCurrentIndex(hint);
  ui.KursTabelle->scrollTo(hint);
}

void TKolvoForm::DateiSichern() {
  const std::string name = ChooseFile(SaveDialog);
  if (name.empty()) return;
  ui.ExpFeld->setText(FileNameOnly(name));
  auto job = std::make_shared<StepJob>();
  job->kind = StepJob::Kind::kSichern;
  job->datei = name;
  job->importDatei = importDatei_;
  job->puffer = std::move(Puffer);
  job->kursListe = KursListe;
  job->shownExport = ui.ExpBar->value();
  job->exportIndex = -1;  // until the export is created
  EndOf(RunStep(job), *job);
  if (job->exportIndex >= 0) Show(ui.ExpBar, job->exportIndex);
  if (job->failure) {
    // A failed stream stays held until the next step releases it.
    Puffer = std::move(job->puffer);
    ui.ExpFeld->setText(gesichert_);
    std::rethrow_exception(job->failure);
  }
  gesichert_ = ui.ExpFeld->text();
  Show(ui.ExpBar, static_cast<std::int64_t>(KursListe->size()));
  // The save happened: a warning of it is no failure.
  if (!job->warnung.empty()) ShowMessage(QMessageBox::Warning, job->warnung);
}

bool TKolvoForm::FromStep() {
  if (sender() != worker_) return false;
  // A report is progress: the step does not wait.
  quietSeconds_ = 0;
  ShowWait(false);
  return true;
}

void TKolvoForm::ImportGeoeffnet(qint64 kilobytes) {
  if (!FromStep()) return;
  ui.ImpMaxFeld->setText(QString::number(kilobytes));
  SetMaximum(ui.ImpBar, kilobytes);
  // The bar starts at 0, and shows so before the first kilobyte is read.
  Show(ui.ImpBar, 0);
  ui.ImpBar->repaint();
  // The counts belong to the file about to be read, even when it holds no course.
  ui.WandMaxFeld->setText("0");
  ui.ExpMaxFeld->setText("0");
  kursAnzahl_ = 0;
  ClearCourses();  // before the list they show goes
  // The new list has no lines until it is converted, also when reading
  // stops half-way: saving it before would write an empty line for each
  // course.
  ui.SichernButton->setEnabled(false);
  KursListe = job_->kursListe;
  importDatei_ = job_->datei;
  // The export is saved beside the import, unless the user chooses otherwise.
  SaveDialog.StartIn(QFileInfo(ShownName(importDatei_)).absolutePath());
}

void TKolvoForm::ImportFortschritt(qint64 kilobytes) {
  if (FromStep()) Show(ui.ImpBar, kilobytes);
}

void TKolvoForm::KursAnzahl(qint64 anzahl) {
  if (!FromStep()) return;
  kursAnzahl_ = anzahl;
  ShowCount();
}

void TKolvoForm::ShowCount() {
  const QString text = QString::number(kursAnzahl_);
  Show(ui.WandMaxFeld, text);
  Show(ui.ExpMaxFeld, text);
}

void TKolvoForm::WandelFortschritt(qint64 index) {
  if (FromStep()) Show(ui.WandBar, index);
}

void TKolvoForm::ExportFortschritt(qint64 index) {
  if (FromStep()) Show(ui.ExpBar, index);
}
