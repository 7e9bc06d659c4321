#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <vector>

#include "KolvoFileUnit.h"
#include "KolvoStartUnit.h"
#include "KolvoUnit.h"

int main(int argc, char* argv[]) {
  HandleSignals();

  // Qt takes the options meant for it out of the arguments.
  const std::vector<char*> arguments(argv, argv + argc);
  QApplication application(argc, argv);
  PrepareApplication(application);
  TKolvoForm KolvoForm;
  // Too big for the screen: the program starts over at a factor that fits,
  // once.
  if (const double scale = ScaleThatFits(KolvoForm.size()); scale > 0 && !StartedAgain()) {
    if (const std::optional<int> exitCode = StartAgainAtScale(scale, arguments)) return *exitCode;
  }
  KolvoForm.show();
  // A file dropped on the program's icon, or opened with the program, comes
  // as its one argument and is opened once the window is there. What Qt left
  // of the arguments, as the system spelt them (on Windows, as UTF-8).
#ifdef Q_OS_WIN
  const QStringList rest = QApplication::arguments().mid(1);
  const std::string datei = rest.size() == 1 ? rest.front().toStdString() : std::string();
#else
  const std::string datei = argc == 2 ? std::string(argv[1]) : std::string();
#endif
  if (!datei.empty()) {
    QTimer::singleShot(0, &KolvoForm, [&KolvoForm, datei] { KolvoForm.OeffnenMit(datei); });
  }
  const int exitCode = application.exec();
  // A step that still waits for its file, on a thread of the window's, is
  // left to the system: the window saw to it that its save can no longer
  // take the export's place, and nothing is destroyed under it.
  if (KolvoForm.StepsLeft()) std::_Exit(exitCode);
  return exitCode;
}
