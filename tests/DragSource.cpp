// A small window that drags the files named as its arguments when the mouse is
// pressed on it, as a file manager does: the other end of a drop on the
// window, for the tests on a real display. It says on standard output when
// the drag has begun ("zieht"), when a window under the mouse would take the
// files ("nimmt an"), and when the drag has ended ("abgelegt" or
// "abgebrochen"), so that a test waits for each instead of for a while.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(const QList<QUrl>& urls) : urls_(urls) {
    setWindowTitle("Ziehquelle");
    resize(120, 80);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
      if (action == Qt::CopyAction) Say("nimmt an");
    });
    Say("zieht");
    Say(drag->exec(Qt::CopyAction) == Qt::CopyAction ? "abgelegt" : "abgebrochen");
  }

 private:
  static void Say(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
  }

  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QList<QUrl> urls;
  for (const QString& file : QApplication::arguments().mid(1)) urls << QUrl::fromLocalFile(file);
  DragSource source(urls);
  source.move(0, 0);
  source.show();
  return application.exec();
}
