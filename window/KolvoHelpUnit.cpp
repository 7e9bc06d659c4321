#include "KolvoHelpUnit.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The guide as the program carries it (window/hilfe.html).
const char* const kGuide = ":/hilfe/hilfe.html";

// The guide, read only, whose links lead to places within it. (A text
// browser would do the same, but the Qt built into the Windows programs has
// none, to keep them small.)
class GuideView : public QTextEdit {
 public:
  explicit GuideView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    viewport()->setMouseTracking(true);
    QFile guide(kGuide);
    if (guide.open(QIODevice::ReadOnly)) setHtml(QString::fromUtf8(guide.readAll()));
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    viewport()->setCursor(anchorAt(event->pos()).isEmpty() ? Qt::IBeamCursor
                                                           : Qt::PointingHandCursor);
    QTextEdit::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QString anchor = anchorAt(event->pos());
    if (event->button() == Qt::LeftButton && anchor.startsWith('#')) {
      scrollToAnchor(anchor.mid(1));
      return;
    }
    QTextEdit::mouseReleaseEvent(event);
  }
};

}  // namespace

KolvoHelpWindow::KolvoHelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Window), guide_(new GuideView(this)) {
  setWindowTitle("Kolvo-Wandler Hilfe");
  setAccessibleName("Kolvo-Wandler Hilfe");
  guide_->setAccessibleName("Anleitung");
  auto* close = new QPushButton("Schließen", this);
  close->setAccessibleDescription("Schließt die Hilfe");
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(guide_);
  layout->addWidget(close, 0, Qt::AlignRight);
  // As much of the screen as reads well, and never more than it has.
  QSize size(640, 600);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 8 / 10);
  resize(size);
}

void KolvoHelpWindow::ShowGuide() {
  if (!isVisible()) {
    guide_->moveCursor(QTextCursor::Start);
    guide_->ensureCursorVisible();
    // Over the main window's middle, and whole on its screen with the
    // caption that the window manager adds (about 32 pixels).
    const QWidget* owner = parentWidget();
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      const QRect free = screen->availableGeometry().adjusted(0, 32, 0, 0);
      QRect place(QPoint(0, 0), size());
      place.moveCenter(owner != nullptr ? owner->frameGeometry().center() : free.center());
      place.moveRight(std::min(place.right(), free.right()));
      place.moveBottom(std::min(place.bottom(), free.bottom()));
      place.moveLeft(std::max(place.left(), free.left()));
      place.moveTop(std::max(place.top(), free.top()));
      move(place.topLeft());
    }
  }
  show();
  raise();
  activateWindow();
  guide_->setFocus();
}

void KolvoHelpWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}
