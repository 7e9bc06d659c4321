#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "KolvoBytesUnit.h"
#include "KolvoKursUnit.h"

// Courses on their way from the thread that reads them to the one that builds
// and writes their lines, in batches: while the writer works through one
// batch, the reader fills the next, so that reading and writing each have a
// core of their own. Memory stays at three batches, whatever the number of
// courses. The writing thread starts only with the first full batch: a file
// of a school's size, a few thousand courses, is written by the caller's own
// thread when it closes; and where no second thread can be started, the
// caller's thread writes every batch in turn.
class CourseBatches {
 public:
  using Writer = std::function<void(const TKursTexte& texts, bool repeated)>;

  // `write` is called for every course, in the order they are put, on the
  // writing thread or on the caller's.
  explicit CourseBatches(Writer write) : write_(std::move(write)) {}
  // Without Close(), stops the writer and waits for it.
  ~CourseBatches();
  CourseBatches(const CourseBatches&) = delete;
  CourseBatches& operator=(const CourseBatches&) = delete;

  // Adds a course and hands the batch over once it is full, waiting while
  // the writer is still at the batch before. Raises the writer's failure
  // once the writer has failed.
  void Put(const TKursTexte& texts, bool repeated);
  // Hands over what is left and waits until every course is written; raises
  // the writer's failure, or its own.
  void Close();

 private:
  void HandOver(bool last);
  void WriteBatch(const GrowingBytes& batch);
  void Run();  // the writing thread

  Writer write_;
  std::thread thread_;
  bool alone_ = false;    // no writing thread could be started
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
