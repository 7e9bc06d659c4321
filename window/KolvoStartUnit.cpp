#include "KolvoStartUnit.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void PrepareApplication(QApplication& application) {
  QApplication::setApplicationName("Kolvo 2014");
  // The desktop entry's name lets the desktop find the program's icon too.
  QGuiApplication::setDesktopFileName("kolvo-wandler");
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QString(":/icons/kolvo-wandler-%1.png").arg(size));
  QApplication::setWindowIcon(icon);

  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto* qtGerman = new QTranslator(&application);
  if (qtGerman->load(QLocale(QLocale::German), "qtbase", "_",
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
  QFont font("MS Sans Serif");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  QApplication::setFont(font);
}
