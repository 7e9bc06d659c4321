// Opens, converts and saves a few hundred generated import files in a row in
// one window (offscreen) and prints the memory in use every 50 files: it must
// stay flat, since no course of an earlier read may stay allocated. Run by hand:
//
//   kolvo-window-soak [FILES]

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ImportMaker.h"
#include "KolvoStartUnit.h"
#include "KolvoUnit.h"
#include "ModalDriver.h"
#include "ScratchFolder.h"

namespace {

// The memory the process uses, in kilobytes.
long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// 1,000 to 6,000 records, each key on one to three of them.
std::string ImportFile(int number) {
  return MakeImport({.records = 1000 + (number * 7919) % 5000, .sameKeyAtMost = 3, .varied = true});
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  PrepareApplication(application);
  const int files = argc > 1 ? std::stoi(argv[1]) : 300;
  const ScratchFolder scratch;
  const std::filesystem::path& folder = scratch.path();

  TKolvoForm form;
  form.show();
  ModalDriver driver;
  const auto choose = [&driver, &folder](const std::string& name) {
    driver.Then([&folder, name](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      dialog->setDirectory(QString::fromStdString(folder.string()));
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(name));
      static_cast<QDialog*>(dialog)->accept();
    });
  };
  std::printf("Dateien  Speicher (KB)\n");
  for (int i = 1; i <= files; ++i) {
    const std::string name = "kurse" + std::to_string(i % 2) + ".txt";
    std::ofstream((folder / name).string(), std::ios::binary | std::ios::trunc) << ImportFile(i);
    choose(name);
    form.findChild<QPushButton*>("OeffnenButton")->click();
    form.findChild<QPushButton*>("WandelnButton")->click();
    std::filesystem::remove(folder / "export.txt");  // no overwrite question
    choose("export.txt");
    form.findChild<QPushButton*>("SichernButton")->click();
    if (i == 1 || i % 50 == 0) {
      std::printf("%7d  %ld\n", i, ResidentKilobytes());
      std::fflush(stdout);
    }
  }
  if (!driver.faults.isEmpty()) std::printf("%s\n", qPrintable(driver.faults.join("; ")));
  return driver.faults.isEmpty() ? 0 : 1;
}
