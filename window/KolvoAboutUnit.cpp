/*
 * Builds the whole about dialog in its constructor: text labels, a read-only view of the licences
 * and two buttons, then the layouts, the size and the focus. The licence text is read from the
 * program's own resources by the static Notice(), which needs no dialog to exist. The class keeps
 * no fields of its own; each widget belongs to the dialog through Qt's parent tree and goes with
 * it.
 */
#include "KolvoAboutUnit.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The notice as the build made it from what it linked (Lizenzen.txt).
const char* const kNotice = ":/lizenzen/Lizenzen.txt";

// The text format is left at Qt's automatic choice, so a text with tags such as <b> or <br> is
// shown as rich text and one without them as it stands.
QLabel* Text(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

KolvoAboutDialog::KolvoAboutDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Über Kolvo-Wandler");
  auto* icon = new QLabel(this);
  icon->setPixmap(QPixmap(":/icons/kolvo-wandler-64.png"));
  icon->setAlignment(Qt::AlignTop);
  auto* name = Text(QString("<b>Kolvo-Wandler</b><br>Version %1").arg(KOLVO_VERSION), this);
  name->setObjectName("Fassung");
  auto* maker = Text(
      "Wandelt die Kursdatei der Stundenplanprogramme MacQuirma3 und WinQuirma3 in die "
      "Kursdatei für ASD-PC.<br>© 2026 Die Entwickler von Kolvo-Wandler. Alle Rechte vorbehalten.",
      this);
  // qVersion() names the Qt that is running, which can differ from the one compiled against where
  // Qt is linked dynamically.
  auto* uses = Text(QString("Kolvo-Wandler verwendet Qt %1 unter der GNU LGPL Version 3 und "
                            "Bestandteile weiterer Urheber. Ihre Lizenzen stehen hier und in der "
                            "Datei Lizenzen.txt, die mit dem Programm kommt.")
                        .arg(qVersion()),
                    this);

  auto* licences = new QPlainTextEdit(this);
  licences->setObjectName("Lizenzen");
  licences->setAccessibleName("Lizenzen");
  licences->setAccessibleDescription(
      "Die Lizenz von Kolvo-Wandler und die Lizenzen von allem, was es enthält");
  licences->setReadOnly(true);
  // The licences keep the lines their authors gave them.
  licences->setLineWrapMode(QPlainTextEdit::NoWrap);
  licences->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Empty when the resource cannot be opened and also when it holds nothing; the sentence below
  // stands in for both.
  const QString notice = Notice();
  licences->setPlainText(notice.isEmpty() ? "Diese Fassung des Programms enthält keine Lizenzen."
                                          : notice);

  auto* buttons = new QDialogButtonBox(this);
  // ActionRole leaves the dialog open, so this button needs its own connection to clicked.
  // RejectRole makes the button box emit rejected, which ends in reject() just as Escape does.
  QPushButton* aboutQt = buttons->addButton("Über Qt", QDialogButtonBox::ActionRole);
  aboutQt->setObjectName("UeberQtButton");
  aboutQt->setAccessibleDescription("Zeigt, welche Fassung von Qt das Programm verwendet");
  QPushButton* close = buttons->addButton("Schließen", QDialogButtonBox::RejectRole);
  close->setAccessibleDescription("Schließt dieses Fenster");
  close->setDefault(true);
  connect(aboutQt, &QPushButton::clicked, this, [this] { QMessageBox::aboutQt(this, "Über Qt"); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* head = new QHBoxLayout;
  head->addWidget(icon);
  auto* words = new QVBoxLayout;
  words->addWidget(name);
  words->addWidget(maker);
  head->addLayout(words, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(head);
  layout->addWidget(uses);
  // The stretch of 1 gives the licences the height left over when the dialog grows.
  layout->addWidget(licences, 1);
  layout->addWidget(buttons);
  // Wide enough for a licence's lines, and never more than the screen has.
  QSize size(640, 560);
  // At most eight tenths of the free screen: with 1024 by 600 free the limit is 819 by 480, so the
  // dialog becomes 640 by 480. Without a screen the size stays as it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 8 / 10);
  resize(size);
  close->setFocus();
}

// Reads the resource anew at each call.
QString KolvoAboutDialog::Notice() {
  QFile notice(kNotice);
  if (!notice.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(notice.readAll());
}
