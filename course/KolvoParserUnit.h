#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "KolvoBytesUnit.h"
#include "KolvoDecoderUnit.h"
#include "KolvoKursUnit.h"
#include "KolvoScanUnit.h"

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
// - A character that the export's encoding lacks refuses the file only where
//   the course's line would hold it; in a skipped field, or in the part of a
//   text that the line cuts off, it passes like any other.
//
// The parser is fed the bytes of the file in pieces of any size and says what
// they mean through Events, each at the byte that decides it. It holds the
// key of the current course and the texts of its first record, so its memory
// is one record's worth, whatever the number of courses.
class ImportParser {
 public:
  using Table = ByteTable;

  // A course as its records gave it; TKurs stores one. The views stay valid
  // until the event that gives it returns.
  struct Kurs {
    std::string_view Schluessel;  // field 1 of its records
    TKursTexte Texte;             // fields 3 to 10 of its first record
    bool Mehrfach;                // records right after its first repeated its key
    std::int64_t ImportZeile;     // the line of its first record, counted from 1
  };

  class Events {
   public:
    // The key that ended right now differs from the current course's (or
    // there is none yet): a new course begins, still without texts.
    virtual void KursGeoeffnet() = 0;
    // The current course gets no more records: a key that differs has begun,
    // or the file ended.
    virtual void KursFertig(const Kurs& kurs) = 0;

   protected:
    ~Events() = default;
  };

  // `fileName` names the file in the messages of its failures.
  ImportParser(Events& events, std::string fileName);

  ImportParser(const ImportParser&) = delete;
  ImportParser& operator=(const ImportParser&) = delete;

  // Before the first byte, for a file whose whole was judged
  // (ImportDecoder::Presume).
  void Presume(Utf8Check::Verdict verdict) { decoder_.Presume(verdict); }

  // The next bytes of the file, as they stand in it. `table` translates the
  // bytes of a single-byte file that the parser keeps, the keys' and the
  // texts', as TBuffer::LiesZeichen would (TBuffer::Zeichentabelle); skipped
  // fields are never looked up. Raises EImportError, naming the file and the
  // line, for a file that is no text or not in one encoding, and for a
  // character that the export cannot hold; the events up to that line have
  // been given.
  void Feed(std::string_view bytes, const Table& table);
  // The file has ended: the open course, if any, is complete. Bytes that no
  // separator ended are dropped. Raises what Feed() raises.
  void Finish(const Table& table);

  // Reading stops half-way on a failure. Whether a course was open; if so,
  // `kurs` becomes what its records gave so far: the texts of its first
  // record that a separator ended, and whether a record repeated its key. A
  // character that the export cannot hold stands there as "?", as Windows
  // writes one that a code page lacks; every other byte is the file's. The
  // parser takes no more bytes.
  bool Abandon(Kurs& kurs);

 private:
  using Byte = std::uint8_t;

  // The fields of a record, numbered from 1 as the format counts them.
  static constexpr int kKeyField = 1;        // the key; the course's name follows it
  static constexpr int kFirstKeptField = 3;  // Stunden, the first of a course's texts
  static constexpr int kLastKeptField = 10;  // KlasseZusatz, the last of them
  static constexpr std::size_t kKeptFields = kLastKeptField - kFirstKeptField + 1;
  static_assert(kKeptFields == std::tuple_size_v<TKursTexte>);

  // Where in a record the next byte stands. Each state has a function that
  // reads on to the next separator and returns where it stopped.
  enum class State {
    kKey,      // in field 1, the key
    kUnused,   // in field 2, which no course uses
    kKept,     // in fields 3 to 10 of a course's first record: kept
    kRest,     // in a record of which nothing but its end matters any more
    kAfterCr,  // right after a CR, where an LF still belongs to the record's end
  };

  // The current course's key, and the record's key compared with it as it
  // comes: from the first byte that differs, the new key replaces the old in
  // place, so a key is never held twice. A character that the export cannot
  // hold is one placeholder byte in a key; the characters themselves are
  // compared beside the bytes.
  struct KeyMatcher {
    GrowingBytes bytes;
    std::size_t equalBytes = 0;  // bytes of the record's key equal to the course's so far
    // The record's key already differs from the course's. The first record's
    // does, since there is no course before it; every later record starts out
    // as a possible repeat.
    bool differs = true;
    std::vector<char32_t> courseUnmappable;  // the placeholders' characters
    std::vector<char32_t> recordUnmappable;
  };

  // The kept fields 3 to 10 of the current course's first record.
  struct KeptFields {
    GrowingBytes bytes;                           // back to back
    std::array<std::size_t, kKeptFields> ends{};  // where each ended in `bytes`
    std::size_t count = 0;                        // how many have ended
    std::vector<char32_t> unmappable;             // the placeholders' characters, in order

    void Clear();
    TKursTexte Texts() const;
  };

  void Records(const ImportDecoder::Piece& piece, const Table& table);
  // The line, counted from 1, of the byte at `at` in the text of the piece
  // about to be read (at its end: of the byte after it).
  std::int64_t LineAt(std::string_view text, const char* at) const;
  // Read on from `p` to the field's end that `scan` finds, and return it.
  const Byte* InKey(SeparatorScan& scan, const Byte* p, const Table& table);
  const Byte* InKept(SeparatorScan& scan, const Byte* p, const Table& table);
  // Adds the characters of the piece's placeholders between `from` and `to`,
  // the span just read, to `into`; those before it were skipped.
  void TakeUnmappable(const Byte* from, const Byte* to, std::vector<char32_t>& into);

  // A kept field has ended; the next field begins.
  void KeptEnd() {
    assert(kept_.count < kKeptFields);
    kept_.ends[kept_.count++] = kept_.bytes.size();
    ++field_;
  }

  // A separator (or a NUL byte) ends the field being read.
  void Separator(Byte separator);
  void KeyEnd();
  // The record's key differs from the current course's after `equal` bytes.
  void KeyDiffers(std::size_t equal);
  void CompleteCourse();
  // Refuses the course's texts when its line would hold a character that the
  // export cannot.
  void CheckLine(const TKursTexte& texts) const;
  // The course open now; its key is what key_ holds.
  Kurs Current() const;

  Events& events_;
  const std::string fileName_;
  ImportDecoder decoder_;
  State state_ = State::kKey;
  int field_ = kKeyField;          // the number of the field being read
  std::int64_t recordsEnded_ = 0;  // records ended so far, for messages
  std::int64_t courseLine_ = 0;    // the line of the current course's first record
  // The lines of the file's first place that is no UTF-8 and of its first
  // UTF-8 character that Windows-1252 holds; 0 until they show.
  std::int64_t foreignLine_ = 0;
  std::int64_t utf8Line_ = 0;
  bool courseOpen_ = false;
  bool repeated_ = false;
  KeyMatcher key_;
  KeptFields kept_;
  // The piece being read, for TakeUnmappable().
  std::span<const ImportDecoder::Unmappable> unmappable_;
  std::size_t nextUnmappable_ = 0;
};
