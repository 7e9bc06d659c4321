#include <QApplication>
#include <csignal>

#include "KolvoStartUnit.h"
#include "KolvoUnit.h"

int main(int argc, char* argv[]) {
#ifdef SIGXFSZ
  // A file-size limit then fails the save with a message instead of ending
  // the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  QApplication application(argc, argv);
  PrepareApplication(application);
  TKolvoForm KolvoForm;
  KolvoForm.show();
  return application.exec();
}
