#include "KolvoUnit.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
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

  CentreOnScreen();
}

TKolvoForm::~TKolvoForm() = default;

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

void TKolvoForm::ShowUncovered() {
  // The display reports what a closed dialog uncovered only once the window
  // manager has taken the dialog's frame away, which the window learns by
  // becoming active again; a few rounds to the display and back let those
  // reports arrive. Input waits, as during the step.
  constexpr auto kNoInput = QEventLoop::ExcludeUserInputEvents;
  // A window that is not made active again (the user went to another program)
  // waits no longer than this, in milliseconds.
  constexpr int kLongestWait = 300;
  QElapsedTimer waited;
  waited.start();
  do {
    QGuiApplication::sync();
    QCoreApplication::processEvents(kNoInput);
  } while (!isActiveWindow() && !waited.hasExpired(kLongestWait));
  QGuiApplication::sync();
  QCoreApplication::processEvents(kNoInput);
}

void TKolvoForm::Guarded(const std::function<void()>& work) {
  try {
    work();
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

void TKolvoForm::OeffnenButtonClick() {
  Guarded([this] {
    DateiOeffnen();
    ui.WandelnButton->setEnabled(true);
    ui.SichernButton->setEnabled(false);
  });
}

void TKolvoForm::OeffnenMit(const std::string& datei) {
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
  // Where the shortcut of "Hinweise kopieren" did not take it first.
  if (QKeySequence(event->keyCombination()) == kHinweiseKopieren) {
    HinweiseKopieren();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TKolvoForm::eventFilter(QObject* watched, QEvent* event) {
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
  Guarded([this] {
    KurseWandeln();
    Puffer.reset();  // closes the import file
    ui.SichernButton->setEnabled(true);
  });
}

void TKolvoForm::SichernButtonClick() {
  Guarded([this] {
    DateiSichern();
    Puffer.reset();
  });
}

void TKolvoForm::BeendenButtonClick() { close(); }

void TKolvoForm::HilfeButtonClick() { help_->ShowGuide(); }

void TKolvoForm::UeberButtonClick() {
  KolvoAboutDialog about(this);
  about.exec();
}

std::string TKolvoForm::ChooseFile(KolvoFileChooser& dialog) {
  const std::string name = dialog.Choose(this);
  if (!name.empty()) ShowUncovered();
  return name;
}

void TKolvoForm::DateiOeffnen() {
  const std::string name = ChooseFile(OpenDialog);
  if (!name.empty()) DateiLesen(name);
}

void TKolvoForm::DateiLesen(const std::string& name) {
  ui.ImpFeld->setText(FileNameOnly(name));
  Puffer.reset();
  Puffer = std::make_unique<TBuffer>(name, TBuffer::Mode::ReadWithoutWaiting);
  Puffer->SetUmlaute(ui.WandelCheck->isChecked());
  importDatei_ = name;

  const std::int64_t kilobytes = Puffer->Size() / 1024;
  ui.ImpMaxFeld->setText(QString::number(kilobytes));
  SetMaximum(ui.ImpBar, kilobytes);
  // The counts belong to the file about to be read, even when it holds no course.
  ui.WandMaxFeld->setText("0");
  ui.ExpMaxFeld->setText("0");
  kursAnzahl_ = 0;

  ClearCourses();  // before the list they show goes
  // The new list has no lines until it is converted, also when reading
  // stops half-way: saving it before would write an empty line for each
  // course.
  ui.SichernButton->setEnabled(false);
  KursListe = TKursListe();
  importKilobytes_ = -1;  // so that the first report, 0, is shown
  frame_.Restart();
  {
    // However reading ends, the last reports are shown.
    const auto zuletzt = qScopeGuard([this] {
      Show(ui.ImpBar, importKilobytes_);
      ShowCount();
    });
    KurseEinlesen(*Puffer, KursListe, *this);
  }
  Show(ui.ImpBar, kilobytes);  // a finished step looks finished
}

void TKolvoForm::KurseWandeln() {
  const auto anzahl = static_cast<std::int64_t>(KursListe.size());
  SetMaximum(ui.WandBar, anzahl);
  SetMaximum(ui.ExpBar, anzahl);
  frame_.Restart();
  std::int64_t i = 0;
  for (TKurs& kurs : KursListe) {
    if (i % 10 == 0) ShowProgress(ui.WandBar, i);
    kurs.Wandeln();
    ++i;
  }
  Show(ui.WandBar, anzahl);
  ShowCourses();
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
  courses_->Show(&KursListe);
  const auto anzahl = static_cast<std::int64_t>(KursListe.size());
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
  Puffer.reset();
  // Saving over the file the courses came from would destroy it.
  PruefeExportDatei(importDatei_, name);
  Puffer = std::make_unique<TBuffer>(name, TBuffer::Mode::Create);
  exportIndex_ = 0;
  frame_.Restart();
  {
    const auto zuletzt = qScopeGuard([this] { Show(ui.ExpBar, exportIndex_); });
    KurseSchreiben(*Puffer, KursListe, *this);
  }
  const std::string warnung = Puffer->Commit();  // only a complete export replaces the file
  Show(ui.ExpBar, static_cast<std::int64_t>(KursListe.size()));
  // The save happened: a warning of it is no failure.
  if (!warnung.empty()) ShowMessage(QMessageBox::Warning, warnung);
}

void TKolvoForm::ShowProgress(QProgressBar* bar, std::int64_t value) {
  if (bar->value() != value && frame_.Due()) Show(bar, value);
}

void TKolvoForm::ImportFortschritt(std::int64_t position) {
  if (position / 1024 == importKilobytes_) return;
  importKilobytes_ = position / 1024;
  ShowProgress(ui.ImpBar, importKilobytes_);
}

void TKolvoForm::ImportBeginn() { repaint(); }

void TKolvoForm::KursAnzahl(std::int64_t anzahl) {
  kursAnzahl_ = anzahl;
  // Even the clock is read only for every 64th course.
  if (anzahl % 64 == 1 && frame_.Due()) ShowCount();
}

void TKolvoForm::ShowCount() {
  const QString text = QString::number(kursAnzahl_);
  Show(ui.WandMaxFeld, text);
  Show(ui.ExpMaxFeld, text);
}

void TKolvoForm::ExportBeginn() { repaint(); }

void TKolvoForm::ExportFortschritt(std::int64_t index) {
  exportIndex_ = index;
  ShowProgress(ui.ExpBar, index);
}
