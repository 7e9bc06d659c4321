/*
 * Matches queued actions to modal widgets in the order they appear. A timer runs Poll() every 5
 * ms; it takes the front action for a widget not yet in `handled_`, while `waiting_` measures how
 * long that action has been due.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

ModalDriver::ModalDriver() {
  connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
  timer_.start(5);
  waiting_.start();
}

void ModalDriver::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || handled_.contains(modal)) {
    // Giving up after 10 seconds drops the whole queue, so one missing dialog leaves one fault,
    // not one for each action behind it.
    if (!actions_.empty() && waiting_.elapsed() > 10000) {
      faults << "a dialog that was expected never appeared";
      actions_.clear();
    }
    return;
  }
  handled_.append(modal);
  waiting_.restart();
  // The same dialog may be shown again later; it is new once it has closed.
  if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    connect(
        dialog, &QDialog::finished, this, [this, dialog] { handled_.removeAll(dialog); },
        Qt::SingleShotConnection);
  }
  if (actions_.empty()) {
    faults << "unexpected dialog: " + modal->windowTitle() + " " + modal->objectName();
    QTimer::singleShot(0, modal, [modal] {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
    });
    return;
  }
  Action action = std::move(actions_.front());
  actions_.pop_front();
  // Run from the event loop, so an action that blocks on a further dialog does not keep Poll()
  // from returning. With `modal` as context, it is dropped if the widget is destroyed first.
  QTimer::singleShot(0, modal, [action, modal] { action(modal); });
}
