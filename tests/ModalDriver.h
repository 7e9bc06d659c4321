#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class QWidget;

// Answers the window's modal dialogs and message boxes the way a user would.
// A modal dialog blocks the call that shows it, so a timer polls for the next
// modal widget and queues the next action on it. A dialog that appears with no
// action waiting, or an action whose dialog never comes, is written down as a
// fault and the dialog is rejected, so that a test never hangs.
class ModalDriver : public QObject {
 public:
  using Action = std::function<void(QWidget*)>;

  ModalDriver();

  // Queues the action for the next modal widget. The time it may take to
  // come counts from when the action is the next one, not from the dialog
  // before.
  void Then(Action action) {
    if (actions_.empty()) waiting_.restart();
    actions_.push_back(std::move(action));
  }
  bool AllDone() const { return actions_.empty(); }
  // What went wrong, for the test to check is empty.
  QStringList faults;

 private:
  void Poll();

  std::deque<Action> actions_;
  // The modal widgets that got their action and are still open: a dialog
  // comes to the top again when a box it opened closes, and is not new then.
  QList<QPointer<QWidget>> handled_;
  QTimer timer_;
  QElapsedTimer waiting_;
};
