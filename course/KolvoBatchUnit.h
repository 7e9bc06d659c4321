#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include "KolvoBytesUnit.h"
#include "KolvoKursUnit.h"

// Courses on their way from the thread that reads them to the thread that
// builds and writes their lines, in batches: while the writer works through
// one batch, the reader fills the next, so that reading and writing each have
// a core of their own. Memory stays at three batches, whatever the number of
// courses.
class CourseBatches {
 public:
  CourseBatches() = default;
  CourseBatches(const CourseBatches&) = delete;
  CourseBatches& operator=(const CourseBatches&) = delete;

  // The reading side. Put() adds a course and hands the batch over once it
  // is full, waiting while the writer is still at the batch before; Close()
  // hands over what is left, as the last batch. Both raise the writer's
  // failure once the writer has failed.
  void Put(const TKursTexte& texte, bool mehrfach);
  void Close();
  // The reader gives up: the writer stops at its next Take().
  void Abandon();
  // Raises the writer's failure, if it failed; for the reader, once the
  // writer has ended.
  void RaiseFailure();

  // The writing side: waits for the next batch and passes its courses to
  // `write`, in the order they were put. True while more batches may follow;
  // false after the last one, or at once when the reader gave up.
  bool Take(const std::function<void(const TKursTexte& texte, bool mehrfach)>& write);
  // The writer gives up with `failure`, which the reader raises next.
  void Fail(std::exception_ptr failure);

 private:
  void HandOver(bool last);

  GrowingBytes filling_;  // the reader's
  GrowingBytes working_;  // the writer's
  std::mutex mutex_;
  std::condition_variable changed_;
  // Shared, under mutex_:
  GrowingBytes handed_;  // a full batch, handed over and not yet taken
  bool full_ = false;
  bool closed_ = false;     // no batch follows the one handed over
  bool abandoned_ = false;  // the reader gave up
  std::exception_ptr failure_;
};
