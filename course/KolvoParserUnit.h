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
    virtual void KursGeoeffnet() = 0;
    // The key that ended right now repeats the current course's.
    virtual void KursMehrfach() = 0;
    // The current course gets no more records: a key that differs has begun,
    // or the file ended. `texte` stay valid until the call returns.
    virtual void KursVollstaendig(const TKursTexte& texte, bool mehrfach) = 0;

   protected:
    ~Events() = default;
  };

  // `datei` names the file in the messages of its failures.
  ImportParser(Events& events, std::string datei);

  ImportParser(const ImportParser&) = delete;
  ImportParser& operator=(const ImportParser&) = delete;

  // The next bytes of the file, as they stand in it. `tabelle` translates the
  // bytes of a single-byte file that the parser keeps, the keys' and the
  // texts', as TBuffer::LiesZeichen would (TBuffer::Zeichentabelle); skipped
  // fields are never looked up. Raises EImportError, naming the file and the
  // line, for a file that is no text or not in one encoding, and for a
  // character that the export cannot hold; the events up to that line have
  // been given.
  void Lies(std::string_view bytes, const std::array<std::uint8_t, 256>& tabelle);
  // The file has ended: the open course, if any, is complete. Bytes that no
  // separator ended are dropped.
  void Ende();

  // Whether a course has begun and is not complete yet.
  bool KursOffen() const { return kursOffen_; }
  // The texts of the open course's first record that a separator has ended so
  // far; valid until the parser is fed again.
  TKursTexte Texte() const;

 private:
  using Tabelle = std::array<std::uint8_t, 256>;
  using Klassen = std::array<bool, 256>;  // the bytes a scan stops at
  using Byte = std::uint8_t;

  // Where in a record the next byte stands. Each state has a function that
  // reads on to the next separator and returns where it stopped.
  enum class Zustand {
    kSchluessel,  // in field 1, the key
    kUngenutzt,   // in field 2, which no course uses
    kText,        // in fields 3 to 10 of a course's first record: kept
    kRest,        // in a record of which nothing but its end matters any more
    kNachCr,      // right after a CR, where an LF still belongs to the record's end
  };

  void Saetze(std::string_view text, const Tabelle& tabelle);
  const Byte* ImSchluessel(const Byte* p, const Byte* ende, const Tabelle& tabelle);
  const Byte* ImText(const Byte* p, const Byte* ende, const Tabelle& tabelle);
  // The first byte from `p` on that `klassen` marks, or `ende`.
  static const Byte* BisZu(const Klassen& klassen, const Byte* p, const Byte* ende);
  // The first CR, LF or NUL from `p` on, or `ende`.
  static const Byte* BisZeilenende(const Byte* p, const Byte* ende);

  // A kept field has ended; the next field begins.
  void TextEnde() {
    textEnden_[textAnzahl_++] = texte_.size();
    ++feld_;
  }

  // A separator (or a NUL byte) ends the field being read.
  void Trenner(Byte trenner);
  void SchluesselEnde();
  // The record's key differs from the current course's after `gleich` bytes.
  void Abweichung(std::size_t gleich);
  void KursAbschliessen();

  Events& events_;
  const std::string datei_;
  ImportDecoder decoder_;
  Zustand zustand_ = Zustand::kSchluessel;
  int feld_ = 1;                  // the number of the field being read, 1 for the key, up to 10
  std::int64_t zeilenEnden_ = 0;  // records ended so far, for messages
  bool kursOffen_ = false;
  bool mehrfach_ = false;
  // The current course's key. While a record's key is read it is compared
  // here as it comes; from the first byte that differs the new key replaces
  // it in place, so a key is never held twice.
  GrowingBytes schluessel_;
  std::size_t gleicheBytes_ = 0;  // bytes of the record's key equal to the course's so far
  // The record's key already differs from the course's. The first record's
  // does, since there is no course before it; every later record starts out
  // as a possible repeat.
  bool anderer_ = true;
  GrowingBytes texte_;                      // the kept fields 3 to 10, back to back
  std::array<std::size_t, 8> textEnden_{};  // where each kept field ended in texte_
  std::size_t textAnzahl_ = 0;              // how many kept fields have ended
};
