#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <csignal>

#include "KolvoBufferUnit.h"
#include "KolvoHinweisUnit.h"
#include "KolvoStartUnit.h"
#include "KolvoUnit.h"
#include "KolvoWandlerUnit.h"
#include "ModalDriver.h"
#include "TestSupport.h"

namespace {

const std::string kKopf = std::string(Kopfzeile) + "\r\n";

// Writes down, for each paint of a control, what it showed, leaving out
// repeats of the same value. A slow log takes a screen frame for each paint,
// like a slow machine, so that every new report is due to be shown.
class PaintLog : public QObject {
 public:
  explicit PaintLog(QWidget* control, bool slow = false) : control_(control), slow_(slow) {
    control->installEventFilter(this);
  }
  std::vector<std::string> shown;
  std::function<void(const std::string&)> onPaint;  // called with what each paint shows

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    if (slow_) QThread::msleep(20);
    std::string value;
    if (auto* bar = qobject_cast<QProgressBar*>(control_)) {
      value = std::to_string(bar->value()) + "/" + std::to_string(bar->maximum());
    } else {
      value = qobject_cast<QLabel*>(control_)->text().toStdString();
    }
    if (onPaint) onPaint(value);
    if (shown.empty() || shown.back() != value) shown.push_back(value);
    return false;
  }

 private:
  QWidget* control_;
  bool slow_;
};

class KolvoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TKolvoForm>();
    form->show();
    form->activateWindow();
    for (int i = 0; i < 100 && !form->isActiveWindow(); ++i) QApplication::processEvents();
    QApplication::processEvents();
  }

  void TearDown() override {
    EXPECT_TRUE(driver.faults.isEmpty()) << driver.faults.join("; ").toStdString();
    EXPECT_TRUE(driver.AllDone());
  }

  template <typename T>
  T* Control(const char* name) {
    T* control = form->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QPushButton* Button(const char* name) { return Control<QPushButton>(name); }
  std::string Text(const char* label) { return Control<QLabel>(label)->text().toStdString(); }
  std::string Bar(const char* name) {
    const auto* bar = Control<QProgressBar>(name);
    return std::to_string(bar->value()) + "/" + std::to_string(bar->maximum());
  }
  // Which of "Datei öffnen", "Datei wandeln", "Datei sichern", "Beenden" are enabled.
  std::string Buttons() {
    std::string state;
    for (const char* name : {"OeffnenButton", "WandelnButton", "SichernButton", "BeendenButton"})
      state += Button(name)->isEnabled() ? "1" : "0";
    return state;
  }

  // The next file dialog gets `typed` in its file name field, in `folder`.
  void Choose(const std::string& folder, const std::string& typed) {
    driver.Then([this, folder, typed](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) return Wrong(modal, "a file dialog");
      dialog->setDirectory(QString::fromStdString(folder));
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(typed));
      static_cast<QDialog*>(dialog)->accept();
    });
  }
  void Cancel() {
    driver.Then([this](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) return Wrong(modal, "a file dialog");
      dialog->reject();
    });
  }
  // The next message box is answered with `answer` and written down in `boxes`
  // as caption, icon, buttons and text.
  void Answer(QMessageBox::StandardButton answer = QMessageBox::Ok) {
    driver.Then([this, answer](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return Wrong(modal, "a message box");
      std::string buttons;
      for (auto* button : box->buttons()) buttons += button->text().toStdString() + ",";
      boxes.push_back(box->windowTitle().toStdString() + "|" +
                      (box->icon() == QMessageBox::Critical ? "critical" : "other") + "|" +
                      buttons + "|" + box->text().toStdString());
      box->button(answer)->click();
    });
  }

  // Presses and releases a key on a control, as the keyboard does on the one
  // that has the focus.
  static void Press(QWidget* control, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(control, &release);
  }

  // What a screen reader finds under the window: role, name and description
  // of every accessible object, one a line.
  static std::string AccessibleTree(QAccessibleInterface* node, int depth = 0) {
    std::string tree = std::string(depth * 2, ' ') + std::to_string(node->role()) + " " +
                       node->text(QAccessible::Name).toStdString() + " | " +
                       node->text(QAccessible::Description).toStdString() + "\n";
    for (int i = 0; i < node->childCount(); ++i) tree += AccessibleTree(node->child(i), depth + 1);
    return tree;
  }

  void Wrong(QWidget* modal, const char* expected) {
    driver.faults << QString("expected %1, got %2").arg(expected, modal->metaObject()->className());
    modal->close();
  }

  void Open(const std::string& folder, const std::string& typed) {
    Choose(folder, typed);
    Button("OeffnenButton")->click();
  }
  void Save(const std::string& folder, const std::string& typed) {
    Choose(folder, typed);
    Button("SichernButton")->click();
  }
  void Convert() { Button("WandelnButton")->click(); }

  // The folder of this test's screenshots, a folder of its own under the
  // build folder's window-tests.
  static QString ShotFolder() {
    const QString folder = QString(KOLVO_BINARY_DIR) + "/window-tests/" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    QDir().mkpath(folder);
    return folder;
  }

  // Whether the window holds the file: then no save may replace it.
  bool Held(const std::string& path) {
    return !MessageOf([&] { TBuffer(path, TBuffer::Mode::Create); }).empty();
  }

  ModalDriver driver;
  std::unique_ptr<TKolvoForm> form;
  std::vector<std::string> boxes;
  TempDir dir;
};

TEST_F(KolvoWindow, StartsReadyToOpen) {
  EXPECT_EQ(form->windowTitle().toStdString(), "Kolvo-Wandler");
  EXPECT_FALSE(form->windowIcon().isNull());  // the desktop entry's icon
  EXPECT_EQ(form->size(), QSize(845, 534));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_FALSE(form->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
  EXPECT_EQ(Buttons(), "1001");
  EXPECT_TRUE(Control<QCheckBox>("WandelCheck")->isChecked());
  EXPECT_EQ(Control<QCheckBox>("WandelCheck")->toolTip().toStdString(),
            "WinQuirma und MacQuirma3 mit - MacQuirma4 ohne");
  for (QWidget* widget : form->findChildren<QWidget*>()) {
    if (widget->window() == form.get() && widget->objectName() != "WandelCheck" &&
        widget->objectName() != "HinweisFeld") {
      EXPECT_TRUE(widget->toolTip().isEmpty()) << widget->objectName().toStdString();
    }
  }
  EXPECT_EQ(Text("ImpFeld"), "Datei");
  EXPECT_EQ(Text("ExpFeld"), "");
  for (const char* label : {"ImpMaxFeld", "WandMaxFeld", "ExpMaxFeld"}) EXPECT_EQ(Text(label), "0");
  for (const char* bar : {"ImpBar", "WandBar", "ExpBar"})
    EXPECT_EQ(Control<QProgressBar>(bar)->value(), 0);
  EXPECT_EQ(Text("Label12"), "Allgemeinbildende Schulen (NRW)     für ASD-PC");
  EXPECT_EQ(Control<QProgressBar>("ImpBar")->geometry(), QRect(20, 111, 261, 16));
  EXPECT_EQ(Control<QLabel>("ImpMaxFeld")->geometry().right() + 1, 281);
  EXPECT_EQ(Control<QLabel>("ExpMaxFeld")->geometry().right() + 1, 280);

  // The focus starts on "Datei öffnen" and moves through the enabled buttons
  // and the check box in their order, then to the table of courses, "Über"
  // and "Hilfe".
  EXPECT_EQ(QApplication::focusWidget(), Button("OeffnenButton"));
  std::string order;
  QWidget* widget = Button("OeffnenButton");
  for (int i = 0; i < 7; ++i) {
    order += widget->objectName().toStdString() + " ";
    do widget = widget->nextInFocusChain();
    while (!(widget->isEnabled() && widget->focusPolicy() & Qt::TabFocus));
  }
  EXPECT_EQ(order,
            "OeffnenButton WandelCheck BeendenButton KursTabelle UeberButton HilfeButton "
            "OeffnenButton ");

  // The title, the maker and the files' names in dark red, on the window and
  // on the panels alike; the title and the maker larger, the line on the
  // timetable programs smaller.
  for (const char* name : {"Label1", "Label12", "Label2", "ImpFeld"}) {
    const QImage text = Control<QLabel>(name)->grab().toImage();
    int darkRed = 0;
    for (int y = 0; y < text.height(); ++y) {
      for (int x = 0; x < text.width(); ++x) {
        const QColor pixel = text.pixelColor(x, y);
        if (pixel.red() > pixel.green() + 40 && pixel.green() == pixel.blue()) ++darkRed;
      }
    }
    EXPECT_GT(darkRed, 10) << name;
  }
  EXPECT_EQ(Control<QLabel>("Label1")->font().pixelSize(), 32);
  EXPECT_EQ(Control<QLabel>("Label2")->font().pixelSize(), 19);
  EXPECT_EQ(Control<QLabel>("Label14")->font().pixelSize(), 8);
  EXPECT_EQ(Control<QLabel>("Label13")->font().pixelSize(), 11);

  // As the window looks: silver where no control is.
  const QImage bild = form->grab().toImage();
  bild.save(ShotFolder() + "/fenster-start.png");
  EXPECT_EQ(bild.pixelColor(4, 4), QColor(192, 192, 192));
  EXPECT_EQ(bild.pixelColor(312, 529), QColor(192, 192, 192));
}

TEST_F(KolvoWindow, OpenConvertSaveGivesTheExport) {
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  Open(dir.path(), "kurse");  // ".TXT" is added, and kurse.txt is the file meant
#ifdef _WIN32
  EXPECT_EQ(Text("ImpFeld"), "kurse.TXT");  // as typed: Windows does not tell the cases apart
#else
  EXPECT_EQ(Text("ImpFeld"), "kurse.txt");
#endif
  EXPECT_EQ(Text("ImpMaxFeld"), "0");
  EXPECT_EQ(Text("WandMaxFeld"), "6");
  EXPECT_EQ(Text("ExpMaxFeld"), "6");
  EXPECT_EQ(Buttons(), "1101");
  EXPECT_TRUE(Held(dir / "kurse.txt"));

  Convert();
  EXPECT_EQ(Bar("WandBar"), "6/6");  // a finished step looks finished
  EXPECT_EQ(Buttons(), "1111");
  EXPECT_FALSE(Held(dir / "kurse.txt"));
  // A point in the export bar's first quarter, empty before the save and
  // filled after it.
  const auto* expBar = Control<QProgressBar>("ExpBar");
  const QPoint mitte = expBar->mapTo(form.get(), QPoint(expBar->width() / 4, expBar->height() / 2));
  const QColor leer = form->grab().toImage().pixelColor(mitte);

  Save(dir.path(), "export");
  EXPECT_EQ(Text("ExpFeld"), "export.TXT");
  EXPECT_EQ(Bar("ExpBar"), "6/6");
  EXPECT_EQ(ReadFile(dir / "export.TXT"), ReadFile(kSampleExport));
  EXPECT_FALSE(Held(dir / "export.TXT"));
  EXPECT_EQ(Buttons(), "1111");
  const QImage bild = form->grab().toImage();
  bild.save(ShotFolder() + "/fenster-gesichert.png");
  EXPECT_NE(bild.pixelColor(mitte), leer);

  // Saving again: over the same file after the overwrite question, and into another.
  Choose(dir.path(), "export.TXT");
  Answer(QMessageBox::Yes);
  Button("SichernButton")->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("existiert bereits"), std::string::npos) << boxes[0];
  Save(dir.path(), "zwei.txt");
  EXPECT_EQ(ReadFile(dir / "export.TXT"), ReadFile(kSampleExport));
  EXPECT_EQ(ReadFile(dir / "zwei.txt"), ReadFile(kSampleExport));
  EXPECT_EQ(dir.Listing(), "export.TXT kurse.txt zwei.txt ");
}

TEST_F(KolvoWindow, CancellingChangesNothing) {
  Cancel();
  Button("OeffnenButton")->click();
  EXPECT_EQ(Buttons(), "1101");
  EXPECT_EQ(Text("ImpFeld"), "Datei");

  // Converting before any file was read works on an empty list.
  Convert();
  EXPECT_EQ(Buttons(), "1111");
  EXPECT_EQ(Bar("WandBar"), "0/1");  // empty, not busy

  Cancel();
  Button("SichernButton")->click();
  EXPECT_EQ(Text("ExpFeld"), "");
  EXPECT_EQ(Buttons(), "1111");

  Save(dir.path(), "leer.txt");
  EXPECT_EQ(ReadFile(dir / "leer.txt"), kKopf);
}

TEST_F(KolvoWindow, OpeningAndConvertingTwice) {
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  Open(dir.path(), "kurse.txt");
  Open(dir.path(), "kurse.txt");  // the first stream is released before the second open
  EXPECT_EQ(Text("WandMaxFeld"), "6");
  Convert();
  Convert();
  EXPECT_FALSE(Held(dir / "kurse.txt"));
  Save(dir.path(), "export.txt");
  EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));

  // A file without courses shows its own count, not the one before.
  WriteFile(dir / "leer.txt", "");
  Open(dir.path(), "leer.txt");
  EXPECT_EQ(Text("WandMaxFeld"), "0");
  EXPECT_EQ(Text("ExpMaxFeld"), "0");
  EXPECT_EQ(Buttons(), "1101");
}

TEST_F(KolvoWindow, ShowsSizesInKilobytes) {
  for (const auto& [bytes, kilobytes] : {std::pair{1023, "0"}, {2048, "2"}, {3000, "2"}}) {
    // A file of its own each time: the window holds the one it read last.
    const std::string name = "datei" + std::to_string(bytes) + ".txt";
    WriteFile(dir / name, std::string(bytes, 'x'));
    Open(dir.path(), name);
    EXPECT_EQ(Text("ImpMaxFeld"), kilobytes);
    const int maximum = std::stoi(kilobytes);
    EXPECT_EQ(Bar("ImpBar"), std::to_string(maximum) + "/" + std::to_string(std::max(maximum, 1)));
  }
}

TEST_F(KolvoWindow, ShowsTheReportsAsTheyCome) {
  WriteFile(dir / "kurse.txt", MakeImport({.records = 25, .recordBytes = 200}));  // 5,000 bytes
  PaintLog impBar(Control<QProgressBar>("ImpBar"), /*slow=*/true);
  PaintLog wandMax(Control<QLabel>("WandMaxFeld"), /*slow=*/true);
  PaintLog wandBar(Control<QProgressBar>("WandBar"), /*slow=*/true);
  PaintLog expBar(Control<QProgressBar>("ExpBar"), /*slow=*/true);
  Open(dir.path(), "kurse.txt");
  Convert();
  Save(dir.path(), "export.txt");
  EXPECT_EQ(impBar.shown, (std::vector<std::string>{"0/4", "1/4", "2/4", "3/4", "4/4"}));
  // The counts are shown as they come, at most one a screen frame, and the last
  // one always.
  EXPECT_EQ(wandMax.shown.back(), "25");
  EXPECT_NE(std::find(wandMax.shown.begin(), wandMax.shown.end(), "1"), wandMax.shown.end());
  // An empty bar looks the same at any maximum, so its first paint may not come.
  const std::vector<std::string> zehner = {"10/25", "20/25", "25/25"};
  for (const auto* bar : {&wandBar, &expBar}) {
    auto shown = bar->shown;
    std::erase_if(shown, [](const std::string& value) { return value.rfind("0/", 0) == 0; });
    EXPECT_EQ(shown, zehner);
  }
}

TEST_F(KolvoWindow, ASecondFileStartsItsBarAtZero) {
  WriteFile(dir / "klein.txt", std::string(3000, 'x'));
  WriteFile(dir / "gross.txt", std::string(5000, 'x'));
  Open(dir.path(), "klein.txt");
  EXPECT_EQ(Bar("ImpBar"), "2/2");
  PaintLog impBar(Control<QProgressBar>("ImpBar"), /*slow=*/true);
  Open(dir.path(), "gross.txt");
  EXPECT_EQ(impBar.shown, (std::vector<std::string>{"0/4", "1/4", "2/4", "3/4", "4/4"}));
}

TEST_F(KolvoWindow, TheCheckBoxCountsWhenOpening) {
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  Open(dir.path(), "kurse.txt");
  Control<QCheckBox>("WandelCheck")->setChecked(false);
  Convert();
  Save(dir.path(), "mit.txt");
  EXPECT_EQ(ReadFile(dir / "mit.txt"), ReadFile(kSampleExport));

  Open(dir.path(), "kurse.txt");
  Convert();
  Save(dir.path(), "ohne.txt");
  EXPECT_NE(ReadFile(dir / "ohne.txt").find("BR\x9FN"), std::string::npos);
}

TEST_F(KolvoWindow, AFailedOpenKeepsEverythingButTheName) {
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  Open(dir.path(), "kurse.txt");
  Convert();

  // A file that another save is about to replace.
  const std::string held = dir / "gehalten.txt";
  WriteFile(held, "A\r");
  TBuffer halter(held, TBuffer::Mode::Create);
  Choose(dir.path(), "fehlt.txt");
  Answer();
  Button("OeffnenButton")->click();
  Choose(dir.path(), "gehalten.txt");
  Answer();
  Button("OeffnenButton")->click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Kolvo 2014|critical|OK,|Datei " + dir / "fehlt.txt" +
                          " kann nicht geöffnet werden. Das System kann die angegebene Datei "
                          "nicht finden.");
  EXPECT_EQ(boxes[1], "Kolvo 2014|critical|OK,|Datei " + held +
                          " kann nicht geöffnet werden. Die Datei wird von einem anderen Programm "
                          "verwendet.");
  EXPECT_EQ(Text("ImpFeld"), "gehalten.txt");
  EXPECT_EQ(Text("WandMaxFeld"), "6");
  EXPECT_EQ(Buttons(), "1111");
  // The courses read before are still there.
  Save(dir.path(), "export.txt");
  EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));
}

#ifndef _WIN32
// A file that shrinks while it is read: only where a held file can be cut.
TEST_F(KolvoWindow, AFailedReadKeepsTheCoursesReadSoFar) {
  const std::string name = dir / "kurse.txt";
  WriteFile(name, MakeImport({.records = 15000,
                              .recordBytes = 40}));  // 600,000 bytes, more than one block
  PaintLog anzahl(Control<QLabel>("WandMaxFeld"));
  // The file shrinks to 300,000 bytes once the first course has been read.
  anzahl.onPaint = [&](const std::string& shown) {
    if (shown == "1") {
      EXPECT_EQ(truncate(name.c_str(), 300000), 0);
    }
  };
  Cancel();
  Button("OeffnenButton")->click();
  Choose(dir.path(), "kurse.txt");
  Answer();
  Button("OeffnenButton")->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Kolvo 2014|critical|OK,|Stream-Lesefehler beim Lesen von " + name +
                          ". Die Datei wurde während des Lesens verändert.");
  EXPECT_EQ(Text("WandMaxFeld"), "7500");
  EXPECT_EQ(Buttons(), "1101");  // as before the click
  EXPECT_TRUE(Held(name));       // until the next step releases it

  Convert();
  EXPECT_FALSE(Held(name));
  Save(dir.path(), "export.txt");
  EXPECT_EQ(ReadFile(dir / "export.txt").size(), kKopf.size() + 7500u * 72u);

  // After a conversion "Datei sichern" is enabled; a read that stops
  // half-way replaces the list by courses that have no lines yet, and they
  // are not to be saved before they are converted.
  WriteFile(dir / "kaputt.txt", MakeImport({.records = 100}) + Bytes("\0\r"));
  Choose(dir.path(), "kaputt.txt");
  Answer();
  Button("OeffnenButton")->click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(Text("WandMaxFeld"), "100");
  EXPECT_EQ(Buttons(), "1101");
}

#endif

// A file dropped on the window is opened as if it had been chosen in the open
// dialog; a drop of anything but one file is refused. A file that is no text
// is refused like any file that cannot be read.
TEST_F(KolvoWindow, ADroppedFileIsOpened) {
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  WriteFile(dir / "zwei.txt", ReadFile(kSample));
  WriteFile(dir / "leer.txt", std::string(3000, '\0'));
  const auto url = [this](const char* name) {
    return QUrl::fromLocalFile(QString::fromStdString(dir / name));
  };
  const auto drop = [this](const QList<QUrl>& urls, const QString& text = QString()) {
    QMimeData data;
    if (!urls.isEmpty()) data.setUrls(urls);
    if (!text.isEmpty()) data.setText(text);
    QDragEnterEvent enter(QPoint(150, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(150, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    QApplication::processEvents();  // the open, which comes after the drop
    return drop.isAccepted();
  };

  EXPECT_FALSE(drop({url("kurse.txt"), url("zwei.txt")}));
  EXPECT_FALSE(drop({QUrl::fromLocalFile(QString::fromStdString(dir.path()))}));
  EXPECT_FALSE(drop({}, "kurse.txt"));
  EXPECT_EQ(Text("ImpFeld"), "Datei");
  EXPECT_EQ(Buttons(), "1001");

  EXPECT_TRUE(drop({url("kurse.txt")}));
  EXPECT_EQ(Text("ImpFeld"), "kurse.txt");
  EXPECT_EQ(Text("WandMaxFeld"), "6");
  EXPECT_EQ(Buttons(), "1101");
  EXPECT_TRUE(Held(dir / "kurse.txt"));
  // The open dialog proposes the dropped file next.
  std::string vorgeschlagen;
  driver.Then([&vorgeschlagen](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    vorgeschlagen = QDir::toNativeSeparators(dialog->selectedFiles().value(0)).toStdString();
    dialog->reject();
  });
  Button("OeffnenButton")->click();
  EXPECT_EQ(vorgeschlagen, dir / "kurse.txt");
  Convert();
  Save(dir.path(), "export.txt");
  EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));

  Answer();
  EXPECT_TRUE(drop({url("leer.txt")}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Kolvo 2014|critical|OK,|Die Datei " + dir / "leer.txt" + " ist keine Textdatei.");
  EXPECT_EQ(Text("ImpFeld"), "leer.txt");
  // The list is what the failed read gave, which is not converted: nothing
  // to save until "Datei wandeln".
  EXPECT_EQ(Buttons(), "1101");
}

#ifndef _WIN32
// A pipe that nobody writes to would hang the window: it is refused at once,
// chosen, dropped or given at the start, and the window goes on.
TEST_F(KolvoWindow, APipeWithoutAWriterIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir / "rohr").c_str(), 0600), 0);
  const std::string meldung = "Kolvo 2014|critical|OK,|Datei " + dir / "rohr" +
                              " kann nicht geöffnet werden. Die Datei ist eine Pipe, in die kein "
                              "Programm schreibt.";
  Choose(dir.path(), "rohr");
  Answer();
  Button("OeffnenButton")->click();
  Answer();
  form->OeffnenMit(dir / "rohr");
  ASSERT_EQ(boxes, (std::vector<std::string>{meldung, meldung}));
  EXPECT_EQ(Text("ImpFeld"), "rohr");
  EXPECT_EQ(Buttons(), "1001");

  // With bytes in it, the pipe is read to its end: they were written while
  // the test held the pipe open for reading, which keeps them there.
  const int halter = open((dir / "rohr").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(halter, 0);
  const int schreiber = open((dir / "rohr").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(schreiber, 0);
  const std::string beispiel = ReadFile(kSample);
  ASSERT_EQ(write(schreiber, beispiel.data(), beispiel.size()),
            static_cast<ssize_t>(beispiel.size()));
  close(schreiber);
  form->OeffnenMit(dir / "rohr");
  close(halter);
  EXPECT_EQ(Text("WandMaxFeld"), "6");
  EXPECT_EQ(Buttons(), "1101");
}

// A pipe as the export would keep the save waiting for its reader: it is
// refused at once, with a reader or without, and the window goes on.
TEST_F(KolvoWindow, APipeAsTheExportIsRefusedAtOnce) {
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  Open(dir.path(), "kurse.txt");
  Convert();
  ASSERT_EQ(mkfifo((dir / "rohr.txt").c_str(), 0600), 0);
  const std::string meldung = "Kolvo 2014|critical|OK,|Datei \"" + dir / "rohr.txt" +
                              "\" kann nicht erstellt werden. Der Name bezeichnet keine "
                              "gewöhnliche Datei.";
  for (const bool leser : {false, true}) {
    const int halter = leser ? open((dir / "rohr.txt").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    boxes.clear();
    Choose(dir.path(), "rohr.txt");
    Answer(QMessageBox::Yes);  // the overwrite question
    Answer();
    Button("SichernButton")->click();
    if (halter >= 0) close(halter);
    ASSERT_EQ(boxes.size(), 2u) << leser;
    EXPECT_EQ(boxes[1], meldung) << leser;
    EXPECT_EQ(Text("ExpFeld"), "") << leser;
    EXPECT_EQ(Buttons(), "1111") << leser;
  }
  EXPECT_EQ(dir.Listing(), "kurse.txt rohr.txt ");
}

// A step whose file sends nothing (here a pipe whose writer is silent) shows
// after a few seconds that it waits, naming the file, with only "Beenden"
// left to press; Escape leaves it, and the window is as before the step.
TEST_F(KolvoWindow, AStepThatWaitsShowsItAndEscapeLeavesIt) {
  const std::string rohr = dir / "rohr";
  ASSERT_EQ(mkfifo(rohr.c_str(), 0600), 0);
  const int halter = open(rohr.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(halter, 0);
  const int schreiber = open(rohr.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(schreiber, 0);
  close(halter);
  std::string waehrend;
  QTimer warten;
  QObject::connect(&warten, &QTimer::timeout, [&] {
    if (form->windowTitle() != "Kolvo-Wandler – Warte auf rohr …") return;
    warten.stop();
    waehrend = Buttons();
    Press(form.get(), Qt::Key_Escape);
  });
  warten.start(20);
  form->OeffnenMit(rohr);  // returns once the step is left
  close(schreiber);        // the step left ends on its own
  EXPECT_EQ(waehrend, "0001");
  EXPECT_EQ(form->windowTitle().toStdString(), "Kolvo-Wandler");
  EXPECT_EQ(Buttons(), "1001");
  EXPECT_EQ(Text("ImpFeld"), "rohr");
  EXPECT_EQ(Text("WandMaxFeld"), "0");

  // The window goes on as before.
  WriteFile(dir / "kurse.txt", ReadFile(kSample));
  Open(dir.path(), "kurse.txt");
  Convert();
  Save(dir.path(), "export.txt");
  EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(kSampleExport));
}

// Qt shows a name that is no UTF-8 with stand-ins for its bytes; the window
// opens the file all the same, chosen, dropped or given at the start.
TEST_F(KolvoWindow, ANameThatIsNoUtf8Opens) {
  const std::string name = "Kurse f\xFCr Sch\xFCler.txt";  // Latin-1, as an old Mac wrote it
  WriteFile(dir / name, ReadFile(kSample));
  const QString gezeigt = QFile::decodeName(QByteArray::fromStdString(name));
  ASSERT_TRUE(gezeigt.contains(QChar::ReplacementCharacter));

  Choose(dir.path(), gezeigt.toStdString());
  Button("OeffnenButton")->click();
  EXPECT_EQ(Text("ImpFeld"), gezeigt.toStdString());
  EXPECT_EQ(Text("WandMaxFeld"), "6");
  EXPECT_TRUE(Held(dir / name));

  Convert();
  form->OeffnenMit(dir / name);
  EXPECT_EQ(Buttons(), "1101");
  EXPECT_TRUE(Held(dir / name));
  Convert();

  QMimeData data;
  data.setUrls(
      {QUrl("file://" +
            QString::fromLatin1(QByteArray::fromStdString(dir / name).toPercentEncoding("/")))});
  QDragEnterEvent enter(QPoint(150, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(150, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &drop);
  QApplication::processEvents();
  EXPECT_TRUE(Held(dir / name));
  EXPECT_EQ(Buttons(), "1101");
}
#endif

// Exports from a Mac often have no extension: a name typed without one opens
// the file of that name where it exists; only a name that names no file gets
// ".TXT".
TEST_F(KolvoWindow, AFileWithoutAnExtensionOpensAsTyped) {
  WriteFile(dir / "kursdatei", ReadFile(kSample));
  WriteFile(dir / "andere.TXT", ReadFile(kSample));
  Open(dir.path(), "kursdatei");
  EXPECT_EQ(Text("ImpFeld"), "kursdatei");
  EXPECT_EQ(Text("WandMaxFeld"), "6");
  Open(dir.path(), "andere");
  EXPECT_EQ(Text("ImpFeld"), "andere.TXT");
  Convert();
  Save(dir.path(), "export");
  EXPECT_EQ(ReadFile(dir / "export.TXT"), ReadFile(kSampleExport));
}

// After "Datei wandeln" the courses show beside the steps as the export holds
// them, the cells marked where it differs from the import, with the hint as
// tooltip and for screen readers; F8 goes to the next hint, Shift+F8 back. A
// new file clears the table. The export is the same as without the table.
TEST_F(KolvoWindow, TheCoursesShowAsATableWithTheirHints) {
  WriteFile(dir / "kurse.txt",
            "K1\t\t4\t\tSchm\t\tD\t\t05a\r"
            "K2\t\t2,5\t$GK$\tM\xFCller\t\tD\t\t05a\r"
            "K2\t\t2\r"
            "K3\t\t2\t\t\t\tEk\t\tQ1\r");
  const auto* tabelle = Control<QTableView>("KursTabelle");
  QAbstractItemModel* kurse = tabelle->model();
  Open(dir.path(), "kurse.txt");
  EXPECT_EQ(kurse->rowCount(), 0);  // not before the conversion
  Convert();
  EXPECT_EQ(Text("HinweisFeld"), "3 Kurse, 4 Hinweise");
  ASSERT_EQ(kurse->rowCount(), 3);
  std::vector<std::string> kopf, zeile;
  for (int spalte = 0; spalte < kurse->columnCount(); ++spalte) {
    kopf.push_back(kurse->headerData(spalte, Qt::Horizontal).toString().toStdString());
    zeile.push_back(kurse->index(1, spalte).data().toString().toStdString());
  }
  EXPECT_EQ(kopf, (std::vector<std::string>{"Schlüssel", "Klasse", "Kursart", "WoStd", "Fach",
                                            "Lehrer", "SchGes", "SchWeibl", "Fremde"}));
  EXPECT_EQ(zeile, (std::vector<std::string>{"K2", "05", "GK", "2,,00", "D", "MüLL", "", "", "0"}));
  // The marked cells of the second course: Klasse, WoStd and Lehrer.
  const auto markiert = [&](int row, int column) {
    return kurse->index(row, column).data(Qt::BackgroundRole).isValid();
  };
  EXPECT_FALSE(markiert(0, 1));
  EXPECT_TRUE(markiert(1, 1));
  EXPECT_TRUE(markiert(1, 3));
  EXPECT_TRUE(markiert(1, 5));
  EXPECT_FALSE(markiert(1, 4));
  EXPECT_EQ(kurse->index(1, 5).data(Qt::ToolTipRole).toString().toStdString(),
            "Hinweis: Lehrer \u201EMüller\u201C wird zu \u201EMüLL\u201C: Die Spalte nimmt 4 "
            "Zeichen.");
  // A screen reader meets the hint as the cell's description.
  QAccessibleTableInterface* zellen =
      QAccessible::queryAccessibleInterface(const_cast<QTableView*>(tabelle))->tableInterface();
  ASSERT_NE(zellen, nullptr);
  QAccessibleInterface* zelle = zellen->cellAt(1, 5);
  ASSERT_NE(zelle, nullptr);
  EXPECT_EQ(zelle->text(QAccessible::Name).toStdString(), "MüLL");
  EXPECT_NE(zelle->text(QAccessible::Description).toStdString().find("Die Spalte nimmt 4"),
            std::string::npos);

  // F8 goes from hint to hint, and round; Shift+F8 back.
  // Pressed where the focus is, as the keyboard does.
  const auto taste = [this](Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F8, modifiers);
    QWidget* fokus = form->focusWidget();
    QApplication::sendEvent(fokus != nullptr ? fokus : form.get(), &press);
    const QModelIndex at = Control<QTableView>("KursTabelle")->currentIndex();
    return std::to_string(at.row()) + "," + std::to_string(at.column());
  };
  std::string wege;
  for (const auto modifiers : {Qt::NoModifier, Qt::NoModifier, Qt::NoModifier, Qt::NoModifier,
                               Qt::NoModifier, Qt::ShiftModifier})
    wege += taste(modifiers) + " ";
  EXPECT_EQ(wege, "1,1 1,3 1,5 2,5 1,1 2,5 ");
  EXPECT_EQ(form->focusWidget(), tabelle);
  form->grab().save(ShotFolder() + "/tabelle.png");
  // The line under the table says the hint of the cell with the focus, and
  // tells a screen reader so.
  EXPECT_EQ(Text("HinweisText"), "Hinweis 4 von 4: Lehrer fehlt: Die Spalte bleibt leer.");
  taste(Qt::ShiftModifier);
  EXPECT_EQ(Text("HinweisText"),
            "Hinweis 3 von 4: Lehrer \u201EMüller\u201C wird zu \u201EMüLL\u201C: Die Spalte "
            "nimmt 4 Zeichen.");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Control<QLabel>("HinweisText"))
                ->text(QAccessible::Name)
                .toStdString(),
            Text("HinweisText"));
  Control<QTableView>("KursTabelle")->setCurrentIndex(kurse->index(0, 0));
  EXPECT_EQ(Text("HinweisText"), "");  // a cell without a hint

  // Ctrl+C copies the selected cells with their columns' names, as a
  // spreadsheet takes them; "Hinweise kopieren" every hint, as kolvo-wandeln
  // --hinweise prints them.
  QItemSelectionModel* auswahl = tabelle->selectionModel();
  auswahl->select(QItemSelection(kurse->index(1, 4), kurse->index(2, 5)),
                  QItemSelectionModel::ClearAndSelect);
  QKeyEvent kopieren(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(const_cast<QTableView*>(tabelle), &kopieren);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Fach\tLehrer\nD\tMüLL\nEK\t\n");
  std::string erwartet;
  DateiStromWandeln(
      dir / "kurse.txt", dir / "mit-hinweisen.txt", /*umlaute=*/true, TBuffer::kBlockSize,
      [&erwartet](std::int64_t zeile, std::string_view schluessel, const THinweis& hinweis) {
        erwartet += HinweisMitOrt(zeile, schluessel, hinweis) + "\n";
      });
  QKeyEvent hinweiseKopieren(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(const_cast<QTableView*>(tabelle), &hinweiseKopieren);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), erwartet);
  EXPECT_NE(erwartet.find("Hinweis: Zeile 4, Kurs \u201EK3\u201C: Lehrer fehlt"),
            std::string::npos);
  std::vector<std::string> menue;
  for (const QAction* action : tabelle->actions()) menue.push_back(action->text().toStdString());
  EXPECT_EQ(menue, (std::vector<std::string>{"Kopieren", "Hinweise kopieren"}));

  Save(dir.path(), "export.txt");
  DateiWandeln(dir / "kurse.txt", dir / "ohne-fenster.txt", /*umlaute=*/true);
  EXPECT_EQ(ReadFile(dir / "export.txt"), ReadFile(dir / "ohne-fenster.txt"));

  // A new file: the table is empty until it is converted.
  Open(dir.path(), "kurse.txt");
  EXPECT_EQ(kurse->rowCount(), 0);
  EXPECT_EQ(Text("HinweisFeld"),
            "Nach \u201EDatei wandeln\u201C stehen hier die Kurse, wie die Kursdatei sie enthält.");
}

// The relative luminance and the contrast of two colours, as accessibility
// guidelines reckon them.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The marked cells and the line under the table keep a contrast of 4.5:1 at
// least on a light, a dark and a high-contrast palette; a screenshot of each.
TEST_F(KolvoWindow, MarksAndTheHinweisZeileReadOnEveryPalette) {
  WriteFile(dir / "kurse.txt", "K1\t\t123\t\tMüllerschön\t\tDeutsch\t\t10abc\r");
  Open(dir.path(), "kurse.txt");
  Convert();
  const auto* tabelle = Control<QTableView>("KursTabelle");
  QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &f8);
  ASSERT_NE(Text("HinweisText"), "");

  const auto paletteOf = [](std::initializer_list<std::pair<QPalette::ColorRole, QColor>> farben) {
    QPalette palette;
    for (const auto& [rolle, farbe] : farben) palette.setColor(rolle, farbe);
    return palette;
  };
  const QPalette dunkel = paletteOf({{QPalette::Window, QColor(53, 53, 53)},
                                     {QPalette::WindowText, Qt::white},
                                     {QPalette::Base, QColor(35, 35, 35)},
                                     {QPalette::AlternateBase, QColor(53, 53, 53)},
                                     {QPalette::Text, Qt::white},
                                     {QPalette::Button, QColor(53, 53, 53)},
                                     {QPalette::ButtonText, Qt::white},
                                     {QPalette::Highlight, QColor(42, 130, 218)},
                                     {QPalette::HighlightedText, Qt::black}});
  // As Windows' high contrast "Black" has it.
  const QPalette kontrast = paletteOf({{QPalette::Window, Qt::black},
                                       {QPalette::WindowText, Qt::white},
                                       {QPalette::Base, Qt::black},
                                       {QPalette::AlternateBase, Qt::black},
                                       {QPalette::Text, Qt::white},
                                       {QPalette::Button, Qt::black},
                                       {QPalette::ButtonText, QColor(255, 255, 0)},
                                       {QPalette::Highlight, QColor(26, 235, 255)},
                                       {QPalette::HighlightedText, Qt::black}});
  const QPalette vorher = QApplication::palette();
  for (const auto& [name, palette] : std::vector<std::pair<std::string, QPalette>>{
           {"hell", QApplication::style()->standardPalette()},
           {"dunkel", dunkel},
           {"kontrast", kontrast}}) {
    SCOPED_TRACE(name);
    QApplication::setPalette(palette);
    QApplication::processEvents();
    int markiert = 0;
    for (int spalte = 1; spalte < tabelle->model()->columnCount(); ++spalte) {
      const QModelIndex zelle = tabelle->model()->index(0, spalte);
      const QVariant hinter = zelle.data(Qt::BackgroundRole);
      if (!hinter.isValid()) continue;
      ++markiert;
      EXPECT_GE(Contrast(hinter.value<QColor>(), zelle.data(Qt::ForegroundRole).value<QColor>()),
                4.5);
    }
    EXPECT_EQ(markiert, 4);  // Klasse, WoStd, Fach, Lehrer
    const auto* zeile = Control<QLabel>("HinweisText");
    const auto* tafel = Control<QWidget>("Panel4");
    EXPECT_GE(Contrast(zeile->palette().color(zeile->foregroundRole()),
                       tafel->palette().color(tafel->backgroundRole())),
              4.5);
    form->grab().save(ShotFolder() + "/" + QString::fromStdString(name) + ".png");
  }
  QApplication::setPalette(vorher);
}

// F1 and "Hilfe" show the guide in a window of its own, the guide that ships
// beside the programs; Escape closes it, and the main window goes on.
TEST_F(KolvoWindow, F1ShowsTheGuide) {
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(Button("OeffnenButton"), &f1);
  QWidget* hilfe = nullptr;
  for (QWidget* fenster : QApplication::topLevelWidgets()) {
    if (fenster->isVisible() && fenster->windowTitle() == "Kolvo-Wandler Hilfe") hilfe = fenster;
  }
  ASSERT_NE(hilfe, nullptr);
  const auto* anleitung = hilfe->findChild<QTextEdit*>();
  ASSERT_NE(anleitung, nullptr);
  EXPECT_EQ(anleitung->documentTitle().toStdString(), "Kolvo-Wandler Hilfe");
  for (const char* stelle : {"Datei öffnen", "Datei wandeln", "Datei sichern", "Umlaute wandeln",
                             "ASD-PC", "Die Exportdatei wäre die Importdatei selbst"})
    EXPECT_TRUE(anleitung->toPlainText().contains(QString::fromUtf8(stelle))) << stelle;
  QFile guide(":/hilfe/hilfe.html");
  ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
  EXPECT_EQ(guide.readAll().toStdString(),
            ReadFile(std::string(KOLVO_SOURCE_DIR) + "/window/hilfe.html"));
  hilfe->grab().save(ShotFolder() + "/hilfe.png");
  // A link of the contents leads to its section further down.
  auto* text = const_cast<QTextEdit*>(anleitung);
  const QTextCursor link = text->document()->find(QString::fromUtf8("Meldungen und was Sie tun"));
  ASSERT_FALSE(link.isNull());
  const QPoint auf = text->cursorRect(link).center();
  EXPECT_EQ(text->verticalScrollBar()->value(), 0);
  for (const QEvent::Type art : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent klick(art, auf, text->viewport()->mapToGlobal(auf), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(text->viewport(), &klick);
  }
  EXPECT_GT(text->verticalScrollBar()->value(), 0);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(hilfe, &escape);
  EXPECT_FALSE(hilfe->isVisible());
  Button("HilfeButton")->click();
  EXPECT_TRUE(hilfe->isVisible());
  hilfe->close();
  EXPECT_EQ(Buttons(), "1001");
}

// "Über" shows the version, the licences that the program carries (the
// notice that the build made and that ships beside the programs) and Qt's own
// about box; Escape closes it, and the window goes on as it was.
TEST_F(KolvoWindow, UeberShowsTheVersionAndTheLicences) {
  const std::string notice = ReadFile(std::string(KOLVO_BINARY_DIR) + "/Lizenzen.txt");
  std::vector<std::string> parts = {"All rights reserved by the Kolvo-Wandler maintainers",
                                    "Qts deutsche Übersetzung (qtbase_de.qm)",
                                    "libgcc (die Laufzeit von GCC)"};
#ifdef _WIN32
  // Qt, linked statically, and what it brings along, with the LGPL's text
  // and the way to link the programs anew.
  parts.insert(parts.end(),
               {"GNU LESSER GENERAL PUBLIC LICENSE", "Data Compression Library (zlib)", "PCRE2",
                "winpthreads", "MinGW-w64-Laufzeit", "neu-linken", "apt-get source qt6-base="});
#endif
  bool shown = false;
  std::string aboutQt;
  driver.Then([&](QWidget* modal) {
    shown = true;
    EXPECT_EQ(modal->windowTitle().toStdString(), "Über Kolvo-Wandler");
    const auto* name = modal->findChild<QLabel*>("Fassung");
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name->text().toStdString().find("Version " KOLVO_VERSION), std::string::npos);
    const auto* licences = modal->findChild<QPlainTextEdit*>("Lizenzen");
    ASSERT_NE(licences, nullptr);
    EXPECT_EQ(licences->toPlainText().toStdString(), notice);
    for (const std::string& part : parts) EXPECT_NE(notice.find(part), std::string::npos) << part;
    modal->grab().save(ShotFolder() + "/ueber.png");
    driver.Then([&](QWidget* box) {
      aboutQt = box->windowTitle().toStdString() + "|" +
                qobject_cast<QMessageBox*>(box)->text().toStdString();
      box->grab().save(ShotFolder() + "/ueber-qt.png");
      Press(box, Qt::Key_Escape);
    });
    modal->findChild<QPushButton*>("UeberQtButton")->click();
    Press(modal, Qt::Key_Escape);
  });
  Button("UeberButton")->click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(aboutQt.substr(0, aboutQt.find('|')), "Über Qt");
  EXPECT_NE(aboutQt.find(qVersion()), std::string::npos) << aboutQt;
  EXPECT_EQ(Buttons(), "1001");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(KolvoWindow, AFailedSaveLeavesTheEarlierExport) {
  WriteFile(dir / "kurse.txt", MakeImport({.records = 20000}));
  Open(dir.path(), "kurse.txt");
  Convert();
  const std::string export_ = dir / "export.txt";
  WriteFile(export_, "alt");

  // Held by another opener: the file cannot be created.
  {
    TBuffer halter(export_, TBuffer::Mode::Read);
    Choose(dir.path(), "export.txt");
    Answer(QMessageBox::Yes);  // the overwrite question
    Answer();
    Button("SichernButton")->click();
  }
#ifndef _WIN32
  // A file-size limit: the write fails part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before;
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit limit = before;
  limit.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &limit);
  Choose(dir.path(), "export.txt");
  Answer(QMessageBox::Yes);
  Answer();
  Button("SichernButton")->click();
  setrlimit(RLIMIT_FSIZE, &before);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[3], "Kolvo 2014|critical|OK,|Stream-Schreibfehler beim Schreiben von " + export_ +
                          ". Die Datei ist zu groß.");
  EXPECT_TRUE(Held(export_));  // the failed stream is still the window's, until the next step
#else
  ASSERT_EQ(boxes.size(), 2u);  // Windows has no file-size limit
#endif
  EXPECT_EQ(boxes[1], "Kolvo 2014|critical|OK,|Datei \"" + export_ +
                          "\" kann nicht erstellt werden. Die Datei wird von einem anderen "
                          "Programm verwendet.");
  EXPECT_EQ(ReadFile(export_), "alt");
  EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
  EXPECT_EQ(Buttons(), "1111");

  // The next save works.
  Choose(dir.path(), "export.txt");
  Answer(QMessageBox::Yes);
  Button("SichernButton")->click();
  EXPECT_EQ(ReadFile(export_).size(), kKopf.size() + 20000u * 72u);
  EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
  EXPECT_FALSE(Held(export_));
}

TEST_F(KolvoWindow, TheImportIsNeverSavedOver) {
  WriteFile(dir / "kurse.txt", MakeImport({.records = 30}));
  Open(dir.path(), "kurse.txt");
  Convert();
  Choose(dir.path(), "kurse.txt");
  Answer(QMessageBox::Yes);  // the overwrite question
  Answer();
  Button("SichernButton")->click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "Kolvo 2014|critical|OK,|Datei \"" + dir / "kurse.txt" +
                          "\" kann nicht erstellt werden. Die Exportdatei wäre die Importdatei "
                          "selbst.");
  EXPECT_EQ(ReadFile(dir / "kurse.txt"), MakeImport({.records = 30}));
  // "Speichern:" names the last export saved, never the import.
  EXPECT_EQ(Text("ExpFeld"), "");
  Save(dir.path(), "export.txt");
  Choose(dir.path(), "kurse.txt");
  Answer(QMessageBox::Yes);
  Answer();
  Button("SichernButton")->click();
  EXPECT_EQ(Text("ExpFeld"), "export.txt");
  EXPECT_EQ(dir.Listing(), "export.txt kurse.txt ");
}

TEST_F(KolvoWindow, KeysPressTheFocusedButton) {
  // Return and Space press the button with the focus, and Escape cancels the dialog.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    QPushButton* oeffnen = Button("OeffnenButton");
    oeffnen->setFocus();
    bool shown = false;
    driver.Then([&shown](QWidget* modal) {
      shown = qobject_cast<QFileDialog*>(modal) != nullptr;
      Press(modal, Qt::Key_Escape);
    });
    Press(oeffnen, key);
    EXPECT_TRUE(shown) << key;
    EXPECT_EQ(Buttons(), "1101") << key;  // as after a cancelled open
    EXPECT_EQ(Text("ImpFeld"), "Datei");
  }
  // The error box closes with Return.
  Choose(dir.path(), "fehlt.txt");
  bool closed = false;
  driver.Then([&closed](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    QObject::connect(box, &QDialog::finished, [&closed] { closed = true; });
    Press(box->focusWidget() != nullptr ? box->focusWidget() : box, Qt::Key_Return);
  });
  Press(Button("OeffnenButton"), Qt::Key_Return);
  EXPECT_TRUE(closed);
  EXPECT_EQ(Text("ImpFeld"), "fehlt.txt");
}

TEST_F(KolvoWindow, ScreenReadersNameEveryControl) {
  struct Case {
    const char* control;
    QAccessible::Role role;
    const char* name;
    const char* description;  // a part of it
  };
  for (const Case& c : std::vector<Case>{
           {"OeffnenButton", QAccessible::Button, "Datei öffnen", "Importdatei"},
           {"WandelnButton", QAccessible::Button, "Datei wandeln", "Kurse"},
           {"SichernButton", QAccessible::Button, "Datei sichern", "Exportdatei"},
           {"BeendenButton", QAccessible::Button, "Beenden", "Beendet"},
           {"UeberButton", QAccessible::Button, "Über", "Lizenzen"},
           {"WandelCheck", QAccessible::CheckBox, "Umlaute wandeln (ASCII - ANSI)", "MacQuirma4"},
           {"ImpBar", QAccessible::ProgressBar, "Fortschritt Datei öffnen", "Kilobyte"},
           {"WandBar", QAccessible::ProgressBar, "Fortschritt Datei wandeln", "Kurse"},
           {"ExpBar", QAccessible::ProgressBar, "Fortschritt Datei sichern", "Kurse"},
           {"ImpFeld", QAccessible::StaticText, "Datei", "Importdatei"},
           {"ImpMaxFeld", QAccessible::StaticText, "0", "Kilobyte"},
           {"WandMaxFeld", QAccessible::StaticText, "0", "Kurse"},
           {"ExpMaxFeld", QAccessible::StaticText, "0", "Kurse"},
           {"Panel1", QAccessible::Border, "Datei öffnen", "Schritt 1"},
           {"Panel2", QAccessible::Border, "Datei wandeln", "Schritt 2"},
           {"Panel3", QAccessible::Border, "Datei sichern", "Schritt 3"},
           {"Panel4", QAccessible::Border, "Kurse", "Hinweisen"},
           {"KursTabelle", QAccessible::Table, "Kurse", "markierte Zellen haben einen Hinweis"},
           {"HinweisFeld", QAccessible::StaticText,
            "Nach \u201EDatei wandeln\u201C stehen hier die Kurse, wie die Kursdatei sie enthält.",
            ""},
       }) {
    QAccessibleInterface* control =
        QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(c.control));
    ASSERT_NE(control, nullptr) << c.control;
    EXPECT_EQ(control->role(), c.role) << c.control;
    EXPECT_EQ(control->text(QAccessible::Name).toStdString(), c.name) << c.control;
    EXPECT_NE(control->text(QAccessible::Description).toStdString().find(c.description),
              std::string::npos)
        << c.control;
  }
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "Kolvo-Wandler");

  // The bars tell their values.
  const auto value = [this](const char* bar) {
    QAccessibleValueInterface* values =
        QAccessible::queryAccessibleInterface(Control<QProgressBar>(bar))->valueInterface();
    return values->currentValue().toString().toStdString() + "/" +
           values->maximumValue().toString().toStdString();
  };
  QAccessibleInterface* program = QAccessible::queryAccessibleInterface(qApp);
  WriteFile(dir / "kurse.txt", std::string(3000, 'x') + "\r" + ReadFile(kSample));
  Open(dir.path(), "kurse.txt");
  Convert();
  const std::string before = AccessibleTree(program);
  Open(dir.path(), "kurse.txt");
  Convert();
  Save(dir.path(), "export.txt");
  EXPECT_EQ(value("ImpBar"), "3/3");
  const std::string kurse = Text("WandMaxFeld");
  EXPECT_EQ(value("WandBar"), kurse + "/" + kurse);
  EXPECT_EQ(value("ExpBar"), kurse + "/" + kurse);

  // The closed dialogs left nothing behind, not even for a screen reader.
  EXPECT_TRUE(form->findChildren<QDialog*>().isEmpty());
  const std::string after = AccessibleTree(program);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'),
            std::count(before.begin(), before.end(), '\n'))
      << after;
}

// What the program carries in itself, so that it needs no file beside it:
// Qt's German for Qt's own texts, and the icon in every size, which comes
// with the event loop's first turn, right after the window shows.
TEST(KolvoStart, CarriesQtsGermanAndItsIcon) {
  EXPECT_TRUE(QFile::exists(":/translations/qtbase_de.qm"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 6);
  EXPECT_EQ(QApplication::applicationName(), "Kolvo 2014");
}

// The layout's fonts are asked for by the first of their names that is
// installed, as Qt's own substitution would find it.
TEST(KolvoStart, AsksForTheFirstInstalledFamily) {
  const QStringList installed = QFontDatabase::families();
  if (installed.isEmpty()) {
    // A platform without fonts (the headless one under wine): every name
    // stays as asked, and Qt's matching decides.
    EXPECT_EQ(InstalledFamily("MS Sans Serif").toStdString(), "MS Sans Serif");
    return;
  }
  const QString present = installed.front();
  QFont::insertSubstitutions("Kolvo Fehlt", {"Kolvo Fehlt Auch", present, installed.back()});
  QFont::insertSubstitution("Kolvo Ohne", "Kolvo Fehlt Auch");
  struct Case {
    QString asked, given;
  } cases[] = {
      {present, present},            // installed itself
      {"Kolvo Fehlt", present},      // the first substitute that is installed
      {"Kolvo Ohne", "Kolvo Ohne"},  // no substitute installed: Qt's matching decides
      {"Kolvo Nie", "Kolvo Nie"},    // no substitutes at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(InstalledFamily(c.asked).toStdString(), c.given.toStdString());
  // The program's own: MS Sans Serif where Windows has it, else one of its
  // substitutes, which the Linux package depends on.
  EXPECT_TRUE(installed.contains(InstalledFamily("MS Sans Serif"), Qt::CaseInsensitive));
}

}  // namespace

int main(int argc, char* argv[]) {
  // The tests never need a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's file dialogs keep their settings in the user's folder: here one of
  // the tests' own.
  TempDir settings;
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settings.path()));
  QApplication application(argc, argv);
  PrepareApplication(application);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
