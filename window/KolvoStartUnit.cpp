#include "KolvoStartUnit.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <cmath>

#ifdef Q_OS_WIN
#include <QMessageBox>
#include <QProcess>
#else
#include <unistd.h>
#endif

namespace {

// Set for the program started again at a smaller scale.
constexpr char kStartedAgain[] = "KOLVO_STARTED_AGAIN";

}  // namespace

void PrepareApplication(QApplication& application) {
  QApplication::setApplicationName("Kolvo 2014");
  // The desktop entry's name lets the desktop find the program's icon too.
  QGuiApplication::setDesktopFileName("kolvo-wandler");
  // The icon's pictures are decoded, and sent to the display in every size,
  // as soon as it is set, a good part of the window's start. The window shows
  // first and gets its icon a moment later; on Windows the program's own icon
  // stands in the window's caption from the start (IDI_ICON1). The timer
  // fires before any other that the caller sets after this, so that no
  // dialog appears without the icon.
  QTimer::singleShot(0, &application, [] {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
      icon.addFile(QString(":/icons/kolvo-wandler-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
  });

  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Qt's German comes with the program, so that a program without Qt's
  // translation folder beside it (as on Windows) speaks German too; the
  // system's copy is the fallback.
  auto* qtGerman = new QTranslator(&application);
  if (qtGerman->load(":/translations/qtbase_de.qm") ||
      qtGerman->load(QLocale(QLocale::German), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(qtGerman);
  }

  // Liberation Sans Narrow comes closest to the width of MS Sans Serif, for
  // which the layout is made.
  QFont::insertSubstitutions("MS Sans Serif",
                             {"Microsoft Sans Serif", "Liberation Sans Narrow", "DejaVu Sans"});
  QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans"});
  // The layout is made in pixels, so its font is too: 11 pixels whatever the
  // screen's density.
  QFont font(InstalledFamily("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  QApplication::setFont(font);
}

double ScaleThatFits(const QSize& size) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 0;
  // The layout's size, and room for a caption and frame, which scale with the
  // window on Windows and are smaller under X window managers.
  const QSizeF needed(size.width() + 16, size.height() + 32);
  const QSizeF free = screen->availableGeometry().size();
  if (needed.width() <= free.width() && needed.height() <= free.height()) return 0;
  const double ratio = screen->devicePixelRatio();
  // In Windows's own steps of a quarter: at a factor between them (1.36,
  // say) Qt on Windows clips a control a pixel off where it draws it, and
  // cuts the left of a "0" and the lower edge of a progress bar.
  const double largest =
      std::min(free.width() * ratio / needed.width(), free.height() * ratio / needed.height());
  const double fitting = std::max(1.0, std::floor(largest * 4) / 4);
  if (fitting >= ratio) return 0;
  // QT_SCALE_FACTOR multiplies what the screen's density asks for.
  bool given = false;
  const double asked = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
  return (given && asked > 0 ? asked : 1.0) * fitting / ratio;
}

QString InstalledFamily(const QString& family) {
  const QStringList installed = QFontDatabase::families();
  // Qt keeps the substitutes in lower case.
  for (const QString& name : QStringList{family} + QFont::substitutes(family)) {
    for (const QString& spelt : installed) {
      if (spelt.compare(name, Qt::CaseInsensitive) == 0) return spelt;
    }
  }
  return family;
}

bool StartedAgain() { return qEnvironmentVariableIsSet(kStartedAgain); }

std::optional<int> StartAgainAtScale(double scale, const std::vector<char*>& arguments) {
  // To the last digit, so that the screen's factor times this one is the
  // step that fits, not a factor a little beside it.
  qputenv("QT_SCALE_FACTOR", QByteArray::number(scale, 'g', 17));
  // Whatever it finds, it starts no third one: a screen that tells it
  // otherwise than this one must not make the two start each other in turn.
  qputenv(kStartedAgain, "1");
#ifdef Q_OS_WIN
  // Windows has no exec: the program at the new factor runs as a process of
  // its own, and this one waits for it, so that whoever started the program
  // sees it end when the window closes. Its arguments are taken from the
  // system again, as UTF-8.
  (void)arguments;
  QProcess again;
  again.setProcessChannelMode(QProcess::ForwardedChannels);
  again.setInputChannelMode(QProcess::ForwardedInputChannel);
  again.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
  if (!again.waitForStarted(-1)) return std::nullopt;
  again.waitForFinished(-1);
  if (again.exitStatus() == QProcess::CrashExit) {
    // Windows's code of the crash, as its own messages show it (0xC0000005).
    const QString code = QString::number(static_cast<quint32>(again.exitCode()), 16).toUpper();
    QMessageBox::critical(nullptr, QApplication::applicationName(),
                          "Kolvo-Wandler ist unerwartet beendet worden (Fehler 0x" + code +
                              "). Bitte starten Sie es noch einmal.");
  }
  return again.exitCode();
#else
  std::vector<char*> argv = arguments;
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
  return std::nullopt;
#endif
}
