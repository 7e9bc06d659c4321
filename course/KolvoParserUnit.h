#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "KolvoBytesUnit.h"
#include "KolvoDecoderUnit.h"
#include "KolvoKursUnit.h"

// The rules of the import file, in one place for the course list and for the
// course-by-course conversion:
//
// - The text is decoded as ImportDecoder finds it encoded. A NUL byte means
//   the file is no text at all.
// - Records end with CR, with CR LF, or with LF alone; fields end with TAB.
// - Consecutive records with the same key (field 1) make up one course.
//   Fields 3 to 10 of a course's first record give its texts; every other
//   field, and every later record of the course, is skipped, not collected.
//   Bytes that no separator ends are dropped.
//
// The parser is fed the bytes of the file in pieces of any size and says what
// they mean through Events, each at the byte that decides it. It holds the
// key of the current course and the texts of its first record, so its memory
// is one record's worth, whatever the number of courses.
class ImportParser {
 public:
  class Events {
   public:
    // The key that ended right now differs from the current course's (or
    // there is none yet): a new course begins, still without texts.
    virtual void CourseOpened() = 0;
    // The key that ended right now repeats the current course's.
    virtual void CourseRepeated() = 0;
    // The current course gets no more records: a key that differs has begun,
    // or the file ended. `texts` stay valid until the call returns.
    virtual void CourseComplete(const TKursTexte& texts, bool repeated) = 0;

   protected:
    ~Events() = default;
  };

  // `fileName` names the file in the messages of its failures.
  ImportParser(Events& events, std::string fileName);

  ImportParser(const ImportParser&) = delete;
  ImportParser& operator=(const ImportParser&) = delete;

  // The next bytes of the file, as they stand in it. `table` translates the
  // bytes of a single-byte file that the parser keeps, the keys' and the
  // texts', as TBuffer::LiesZeichen would (TBuffer::Zeichentabelle); skipped
  // fields are never looked up. Raises EImportError, naming the file and the
  // line, for a file that is no text or not in one encoding, and for a
  // character that the export cannot hold; the events up to that line have
  // been given.
  void Feed(std::string_view bytes, const std::array<std::uint8_t, 256>& table);
  // The file has ended: the open course, if any, is complete. Bytes that no
  // separator ended are dropped.
  void Finish();

  // Whether a course has begun and is not complete yet.
  bool CourseOpen() const { return courseOpen_; }
  // The texts of the open course's first record that a separator has ended so
  // far; valid until the parser is fed again.
  TKursTexte Texts() const;

 private:
  using Table = std::array<std::uint8_t, 256>;
  using Classes = std::array<bool, 256>;  // the bytes a scan stops at
  using Byte = std::uint8_t;

  // Where in a record the next byte stands. Each state has a function that
  // reads on to the next separator and returns where it stopped.
  enum class State {
    kKey,      // in field 1, the key
    kUnused,   // in field 2, which no course uses
    kKept,     // in fields 3 to 10 of a course's first record: kept
    kRest,     // in a record of which nothing but its end matters any more
    kAfterCr,  // right after a CR, where an LF still belongs to the record's end
  };

  void Records(std::string_view text, const Table& table);
  const Byte* InKey(const Byte* p, const Byte* end, const Table& table);
  const Byte* InKept(const Byte* p, const Byte* end, const Table& table);
  // The first byte from `p` on that `classes` marks, or `end`.
  static const Byte* SkipTo(const Classes& classes, const Byte* p, const Byte* end);
  // The first CR, LF or NUL from `p` on, or `end`.
  static const Byte* SkipToRecordEnd(const Byte* p, const Byte* end);

  // A kept field has ended; the next field begins.
  void KeptEnd() {
    keptEnds_[keptCount_++] = kept_.size();
    ++field_;
  }

  // A separator (or a NUL byte) ends the field being read.
  void Separator(Byte separator);
  void KeyEnd();
  // The record's key differs from the current course's after `equal` bytes.
  void KeyDiffers(std::size_t equal);
  void CompleteCourse();

  Events& events_;
  const std::string fileName_;
  ImportDecoder decoder_;
  State state_ = State::kKey;
  int field_ = 1;                  // the number of the field being read, 1 for the key, up to 10
  std::int64_t recordsEnded_ = 0;  // records ended so far, for messages
  bool courseOpen_ = false;
  bool repeated_ = false;
  // The current course's key. While a record's key is read it is compared
  // here as it comes; from the first byte that differs the new key replaces
  // it in place, so a key is never held twice.
  GrowingBytes key_;
  std::size_t equalBytes_ = 0;  // bytes of the record's key equal to the course's so far
  // The record's key already differs from the course's. The first record's
  // does, since there is no course before it; every later record starts out
  // as a possible repeat.
  bool differs_ = true;
  GrowingBytes kept_;                      // the kept fields 3 to 10, back to back
  std::array<std::size_t, 8> keptEnds_{};  // where each kept field ended in kept_
  std::size_t keptCount_ = 0;              // how many kept fields have ended
};
