#pragma once

#include <QElapsedTimer>

// Reports come far more often than a screen shows frames. While a step runs,
// a control whose report changed what it shows is repainted at once only when
// a frame has passed since the last such repaint; the step's end shows the
// last report in any case.
class FrameClock {
 public:
  static constexpr int kFrameMilliseconds = 16;

  // A step begins: its first report is due.
  void Restart() { last_.invalidate(); }
  // Whether a frame has passed since the last repaint; if so, one starts now.
  bool Due() {
    if (last_.isValid() && last_.elapsed() < kFrameMilliseconds) return false;
    last_.start();
    return true;
  }

 private:
  QElapsedTimer last_;  // since the last repaint of a running step
};
