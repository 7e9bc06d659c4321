#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KolvoBytesUnit.h"
#include "KolvoKursUnit.h"

// The rules of the import file, in one place for the course list and for the
// course-by-course conversion: records end with CR (an LF right after it is
// skipped), fields with TAB; consecutive records with the same key (field 1)
// make up one course; fields 3 to 10 of a course's first record give its
// texts; every other field is skipped, not collected.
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

  explicit ImportParser(Events& events) : events_(events) {}

  ImportParser(const ImportParser&) = delete;
  ImportParser& operator=(const ImportParser&) = delete;

  // The next bytes of the file, untranslated. `tabelle` translates every byte
  // the parser keeps, the keys' and the texts', as TBuffer::LiesZeichen would
  // (TBuffer::Zeichentabelle); skipped fields are never looked up.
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
  void FeldEnde(char trenner);
  void SchluesselEnde();
  void Abweichung(std::size_t gleich);
  void KursAbschliessen();

  Events& events_;
  int feld_ = 0;          // separators met in the current record, at most 11
  bool nachCr_ = false;   // the last byte was a CR
  bool hatKurs_ = false;  // a course has begun; the first record always opens one
  bool kursOffen_ = false;
  bool mehrfach_ = false;
  bool speichern_ = false;  // the current record opened the current course
  // The current course's key. While a record's key is read it is compared
  // here as it comes; from the first byte that differs the new key replaces
  // it in place, so a key is never held twice.
  GrowingBytes schluessel_;
  std::size_t verglichen_ = 0;         // bytes of the record's key equal so far
  bool abweichend_ = true;             // the record's key already differs
  GrowingBytes texte_;                 // fields 3 to 10 of the first record, back to back
  std::array<std::size_t, 8> ende_{};  // where each of the fields ended in texte_
  std::size_t felder_ = 0;             // how many of them have ended
};
