#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "KolvoBufferUnit.h"
#include "KolvoFrameUnit.h"
#include "KolvoKursListeUnit.h"
#include "KolvoLeserUnit.h"
#include "KolvoSchreiberUnit.h"

// Keeps a save from taking its target's place once its step has been left:
// the save's Replace() passes through it, and Close() keeps out every later
// one. A Replace() under way meanwhile is the system's: Close() says so
// instead of waiting for it.
class RenameGate {
 public:
  // Closes the gate; false while a Replace() is under way, which may still
  // put the export in place. Never waits.
  bool Close();
  // Runs `replace` unless the gate is closed, and then gives kCancelled.
  FileResult Pass(const std::function<FileResult()>& replace);

 private:
  std::mutex mutex_;  // held by a Replace() under way
  bool closed_ = false;
};

// One step of the window as it goes to the worker and comes back: what it
// works on, what it gives, and whether the window has left it. The window
// touches nothing of it while the worker runs it, but the atomics and the
// gate.
struct StepJob {
  enum class Kind { kLesen, kWandeln, kSichern };
  Kind kind = Kind::kLesen;
  std::string datei;        // read or saved; for kWandeln the import it releases
  std::string importDatei;  // kSichern: the file never to be saved over
  bool umlaute = false;     // kLesen: the check box when the step began
  // kWandeln: the list is converted already, and another thread may read it;
  // converting again would give the same lines, so the step only reports.
  bool gewandelt = false;
  // In: the stream the window held, which the step releases (kWandeln once
  // it has converted). Out: the stream the window holds next: the import
  // read, or a save that failed.
  std::unique_ptr<TBuffer> puffer;
  // Read into (a new list), converted, or saved.
  std::shared_ptr<TKursListe> kursListe;
  // What the bars show when the step begins: a report that would change
  // nothing is not sent.
  std::int64_t shownImport = 0, shownWandel = 0, shownExport = 0;

  // Out: the last reports, shown at the step's end, however it ends.
  std::int64_t kilobytes = 0;  // the import's size, once it is open
  std::int64_t importKilobytes = -1, kursAnzahl = 0, exportIndex = 0;
  std::string warnung;         // a save's DurabilityWarning
  std::exception_ptr failure;  // what the step raised

  // The window has left the step: the worker stops at its next report, and
  // its result is no one's.
  std::atomic<bool> left{false};
  std::atomic<bool> finished{false};
  // Counts every report, due or not, so that the window sees the step move.
  std::atomic<std::int64_t> reports{0};
  RenameGate gate;
};

// Runs the window's steps, one at a time, on a thread of its own (a QThread
// it was moved to), so that the window goes on drawing and reacting while a
// file keeps a step waiting. Its reports go to the window as signals; one
// that is due to be shown (a screen frame after the last, FrameClock) is
// connected to wait until the window has shown it, as a step on the window's
// thread did, so that what the window shows is what has been read.
class StepWorker : public QObject, private ImportReceiver, private ExportReceiver {
  Q_OBJECT

 public:
  // On the worker's thread: runs `job`, keeps what it raises in it, and
  // signals Finished(). A step that was left ends at its next report; a
  // save then leaves the earlier export and no file behind.
  void Run(const std::shared_ptr<StepJob>& job);

 signals:
  // The import is open: its size.
  void Opened(qint64 kilobytes);
  // Reports due to be shown: kilobytes read, courses read, converted, saved.
  void ImportProgress(qint64 kilobytes);
  void CountProgress(qint64 anzahl);
  void ConvertProgress(qint64 index);
  void ExportProgress(qint64 index);
  void Finished();

 private:
  void Lesen();
  void Wandeln();
  void Sichern();

  // ImportReceiver
  void ImportFortschritt(std::int64_t position) override;
  void KursAnzahl(std::int64_t anzahl) override;
  // ExportReceiver
  void ExportFortschritt(std::int64_t index) override;

  // Counts a report, and ends a step that was left.
  void Count();
  // Whether `value` is to be shown now on a control that shows `shown`;
  // then it is taken as shown.
  bool Due(std::int64_t value, std::int64_t& shown);

  std::shared_ptr<StepJob> job_;  // while it runs
  FrameClock frame_;
};
