// The smallest Qt Widgets window that shows text: one label. Beside the
// smallest window of all, which shows none, it tells how much of a window's
// start goes to finding and loading a font, which every window with text pays.

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QLabel label("Datei öffnen");
  label.setWindowTitle("Beschriftung");
  label.move(0, 0);
  label.show();
  return application.exec();
}
