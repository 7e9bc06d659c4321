// Measures reading, converting and saving a generated import file through the
// window (offscreen, its dialogs answered by a driver) against the same steps
// through the core alone. Run by hand:
//
//   kolvo-window-bench [MEGABYTES]

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ImportMaker.h"
#include "KolvoStartUnit.h"
#include "KolvoUnit.h"
#include "KolvoWandlerUnit.h"
#include "ModalDriver.h"
#include "ScratchFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ThroughTheCore(const std::string& importPath, const std::string& exportPath) {
  const auto start = Clock::now();
  DateiWandeln(importPath, exportPath, /*umlaute=*/true);
  return SecondsSince(start);
}

double ThroughTheWindow(const std::string& importPath, const std::string& exportPath) {
  std::filesystem::remove(exportPath);  // no overwrite question
  TKolvoForm form;
  form.show();
  ModalDriver driver;
  // Each dialog is answered at once, and the time counts from the moment it
  // has closed: what a user spends in a dialog is no part of the conversion.
  Clock::time_point answered;
  const auto choose = [&driver, &answered](const std::string& path) {
    driver.Then([path, &answered](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      dialog->setDirectory(QString::fromStdString(std::filesystem::path(path).parent_path()));
      dialog->findChild<QLineEdit*>("fileNameEdit")
          ->setText(QString::fromStdString(std::filesystem::path(path).filename()));
      QObject::connect(
          dialog, &QDialog::finished, dialog, [&answered] { answered = Clock::now(); },
          Qt::SingleShotConnection);
      static_cast<QDialog*>(dialog)->accept();
    });
  };
  choose(importPath);
  form.findChild<QPushButton*>("OeffnenButton")->click();
  double seconds = SecondsSince(answered);
  const auto start = Clock::now();
  form.findChild<QPushButton*>("WandelnButton")->click();
  seconds += SecondsSince(start);
  choose(exportPath);
  form.findChild<QPushButton*>("SichernButton")->click();
  return seconds + SecondsSince(answered);
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  PrepareApplication(application);
  const std::int64_t megabytes = argc > 1 ? std::stoll(argv[1]) : 20;
  // A folder of its own, as small as a school's export folder: the file
  // dialogs watch and list the folder they show.
  const ScratchFolder folder;
  const std::string importPath = (folder / "import.txt").string();
  const std::string exportPath = (folder / "export.txt").string();
  // Records of about 50 bytes, keys on one to three of them.
  if (!WriteImport({.bytes = megabytes * 1000 * 1000, .sameKeyAtMost = 3, .varied = true},
                   importPath)) {
    std::fprintf(stderr, "kolvo-window-bench: die Importdatei kann nicht geschrieben werden\n");
    return 1;
  }

  // The best of seven runs each, after one that warms the page cache: single
  // runs on a virtual machine vary more than the window adds.
  ThroughTheCore(importPath, exportPath);
  double core = 1e9, window = 1e9;
  for (int run = 0; run < 7; ++run) {
    core = std::min(core, ThroughTheCore(importPath, exportPath));
    window = std::min(window, ThroughTheWindow(importPath, exportPath));
  }

  std::printf("import file      %.1f MB\n", std::filesystem::file_size(importPath) / 1e6);
  std::printf("core alone       %.3f s\n", core);
  std::printf("through window   %.3f s\n", window);
  std::printf("window overhead  %.1f %%\n", 100.0 * (window - core) / core);
  return 0;
}
