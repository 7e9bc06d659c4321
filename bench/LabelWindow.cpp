// The two floors of bench/window-start, on Linux and under wine alike: the
// smallest Qt Widgets window (with --ohne-text), which shows no text, and the
// smallest that shows text, one label. Between them lies what finding and
// loading a font costs, which every window with text pays.

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "--ohne-text") == 0) {
    QWidget empty;
    empty.setWindowTitle("Leer");
    empty.resize(120, 80);
    empty.move(0, 0);
    empty.show();
    return application.exec();
  }
  QLabel label("Datei öffnen");
  label.setWindowTitle("Beschriftung");
  label.move(0, 0);
  label.show();
  return application.exec();
}
