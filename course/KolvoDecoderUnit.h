#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "KolvoBytesUnit.h"

// Tells whether bytes are UTF-8 text, fed in pieces of any size, by counting
// the characters of two to four bytes that are valid UTF-8, those of them
// that Windows-1252 holds, and the places that are no UTF-8 (a byte that
// begins no character, or a character cut short; each counts once). A
// character that the bytes so far end inside counts as none of them, since
// the next piece may complete it.
class Utf8Check {
 public:
  // What the bytes are, by all of them that were fed.
  enum class Verdict {
    // The timetable program's single bytes: places that are no UTF-8, and
    // no character of more than one byte that Windows-1252 holds. The valid
    // pairs that a typographic character makes with an umlaut ("«Ü" in Mac
    // Roman is C7 86, "Ä“" in Windows-1252 is C4 93) are characters such as
    // U+01C6 or U+0113, which Windows-1252 lacks; an umlaut next to an ASCII
    // letter is never valid UTF-8.
    kSingleBytes,
    // All valid UTF-8, with a character of more than one byte.
    kUtf8,
    // Both a character of more than one byte that Windows-1252 holds (an
    // umlaut, ß, a quote or dash in UTF-8) and a place that is no UTF-8:
    // lines of two encodings, such as an export saved again in UTF-8 with
    // lines of the timetable program's pasted in. Read either way, the other
    // part would be garbled.
    kMixed,
  };

  void Feed(std::string_view bytes);
  Verdict Judge() const;
  // Where the first place that is no UTF-8 was found (the byte that begins
  // no character, or that cuts one short), and where the first character of
  // more than one byte that Windows-1252 holds was (its last byte), counted
  // from the first byte fed; -1 while there is none.
  std::int64_t FirstForeign() const { return firstForeign_; }
  std::int64_t FirstUtf8() const { return firstUtf8_; }
  // The bytes fed so far.
  std::int64_t Fed() const { return fed_; }

 private:
  std::int64_t multibyte_ = 0;  // valid characters of two to four bytes
  std::int64_t mappable_ = 0;   // those of them that Windows-1252 holds
  std::int64_t invalid_ = 0;    // places that are no UTF-8
  std::int64_t firstForeign_ = -1;
  std::int64_t firstUtf8_ = -1;
  std::int64_t fed_ = 0;
  std::uint8_t lead_ = 0;     // the lead byte of a character still open
  char32_t character_ = 0;    // its bits so far
  std::size_t missing_ = 0;   // its bytes still to come
  std::size_t position_ = 0;  // the place of the next of them, from 1
};

// Windows-1252 text, the export's bytes, as UTF-8 for a person to read; a
// byte that Windows-1252 leaves unassigned shows as U+FFFD.
std::string Windows1252ToUtf8(std::string_view text);

// Finds out how an import file is encoded and turns its text into the bytes
// the export holds. The timetable program writes single bytes (Mac Roman, to
// be translated by the umlaut table, or already Windows-1252); a file that an
// office has opened and saved again in an editor may come back as UTF-8 or
// UTF-16. The encoding is decided once:
//
// - a UTF-16 byte-order mark (FF FE or FE FF) as the file's first bytes makes
//   it UTF-16, little or big endian; a UTF-8 mark (EF BB BF) makes it UTF-8
//   and is dropped;
// - otherwise the file is UTF-8 when all of it is valid UTF-8 with a
//   character of more than one byte, and single bytes when it holds no
//   character of more than one byte that Windows-1252 holds
//   (Utf8Check::Judge()). A file of both, lines in UTF-8 beside lines of
//   single bytes, is refused, naming a line of each: read either way, one
//   part would be garbled without a word. A timetable export is never taken
//   for UTF-8 or for such a mixture, though its typographic characters may
//   form a valid pair with an umlaut ("«Ü" in Mac Roman is C7 86): an umlaut
//   next to an ASCII letter, as in nearly every German word, is never valid
//   UTF-8, since the Mac Roman umlauts (0x80 to 0x9F, 0xA7) may only
//   continue a character and the Windows-1252 ones (0xC4 to 0xFC) only
//   begin one, and the accidental pairs are characters that Windows-1252
//   lacks.
//   A file whose whole was judged beforehand (a file on disk, by the reader)
//   is told so with Presume(); otherwise (a pipe) the same rule decides on
//   the first kLookahead bytes from the first byte beyond ASCII, or on all
//   of them where it ends sooner, and the rest is held to the decision: in a
//   stream taken for UTF-8 a later place that is no UTF-8 is refused, in one
//   taken for single bytes a later UTF-8 character that Windows-1252 holds;
// - a file without any byte beyond ASCII is the same in every encoding.
//
// UTF-8 and UTF-16 text is handed on in Windows-1252, the export's own
// encoding, in which the umlaut table puts a Mac Roman file's umlauts as well;
// a single-byte file is handed on as it is, for the umlaut table to translate.
// A character that Windows-1252 lacks is handed on as kPlaceholder, with the
// character beside the text: only the parser knows whether it reaches the
// export at all.
class ImportDecoder {
 public:
  enum class Problem {
    kNone,
    kNotUtf8,  // a UTF-8 file has bytes that are no UTF-8
    // The same in a stream that was taken for UTF-8 by its beginning.
    kNotUtf8AfterBeginning,
    kBadUtf16,  // a UTF-16 file has half a surrogate pair
    // A UTF-16 file ends inside a character: an odd byte, or the first half
    // of a surrogate pair, at its end.
    kCutUtf16,
    // The file holds lines of UTF-8 and lines of single bytes; the piece's
    // text ends where the second of them shows.
    kMixed,
  };

  // A character that Windows-1252 has no byte for, standing at `at` in the
  // piece's text as kPlaceholder.
  struct Unmappable {
    const char* at;
    char32_t character;
  };

  // The byte that stands for such a character: one of the five bytes that
  // Windows-1252 leaves unassigned, so that no character decodes to it. One
  // byte, so that cuts of the export count it as the one character it is.
  static constexpr char kPlaceholder = '\x81';

  // How far a stream is read ahead, from its first byte beyond ASCII, before
  // it is taken for UTF-8.
  static constexpr std::size_t kLookahead = std::size_t{1} << 20;

  // The next piece of text.
  struct Piece {
    std::string_view text;
    bool decoded;  // already Windows-1252; otherwise the file's own bytes
    Problem problem;
    std::span<const Unmappable> unmappable;  // in the order they stand in `text`
    // Where the file's first place that is no UTF-8, and its first UTF-8
    // character that Windows-1252 holds, stand in `text` (at most at its
    // end), in the one piece that each is found in; null elsewhere. The
    // parser notes their lines, which kMixed names.
    const char* foreign = nullptr;
    const char* utf8 = nullptr;
  };

  ImportDecoder() = default;
  ImportDecoder(const ImportDecoder&) = delete;
  ImportDecoder& operator=(const ImportDecoder&) = delete;

  // Before the first byte: the whole file was judged (Utf8Check::Judge()).
  // A byte-order mark still decides first. A file presumed to be of two
  // encodings is read as single bytes and refused where the second shows,
  // so that the lines of both are known.
  void Presume(Utf8Check::Verdict verdict) { presumed_ = verdict; }

  // Takes bytes from the front of `bytes`, the file's next ones, and returns
  // the text they make: all of them, or those before a problem. The text may
  // be empty while the decision waits or a character is split between two
  // calls, which then comes whole with the later one. When the problem is not
  // kNone, the file cannot be read on. The text stays valid until the next
  // call.
  Piece Next(std::string_view& bytes);
  // The file has ended: the text still held back for the decision, or
  // kCutUtf16 for a UTF-16 file that ends inside a character.
  Piece Finish();

 private:
  enum class Encoding { kUndecided, kSingleByte, kUtf8, kUtf16Le, kUtf16Be };

  // Before the decision: ASCII passes, the rest is held back until it decides.
  Piece Undecided(std::string_view& bytes);
  // Decides, when the bytes held back are enough (or all there is), and hands
  // them on; an empty piece while they are not.
  Piece Decide(bool atEnd);
  // The encoding that a byte-order mark at the file's start gives, with the
  // mark's `length`; kUndecided while the bytes held back may still become
  // one; nothing when there is none.
  std::optional<Encoding> ByteOrderMark(bool atEnd, std::size_t& length) const;
  // The encoding of a file without a mark; kUndecided while more bytes are
  // needed.
  Encoding WithoutMark(bool atEnd);

  // Bytes of a single-byte file, as they are, with the places that `check_`
  // found in them: `bytes` are those it was fed from its offset `start` on.
  // Where they show that the file is of two encodings, the text ends there.
  Piece SingleBytes(std::string_view bytes, std::int64_t start);
  Piece DecodeUtf8(std::string_view& bytes);
  // The problem of bytes that are no UTF-8 in a file taken for UTF-8.
  Problem NotUtf8() const;
  // The file's first UTF-8 character that Windows-1252 holds is decoded at
  // `offset` of out_.
  void NoteUtf8(std::size_t offset);
  // Completes the character that the last piece ended inside, as far as
  // `bytes` reach.
  Problem CompletePending(std::string_view& bytes);
  Piece DecodeUtf16(std::string_view& bytes);
  // Appends the Windows-1252 byte of `character`, or kPlaceholder.
  void Put(char32_t character);
  // Takes bytes into pending_ until it holds `count`; false if `bytes` ran out.
  bool Gather(std::string_view& bytes, std::size_t count);
  Piece Text(Problem problem = Problem::kNone);

  Encoding encoding_ = Encoding::kUndecided;
  std::optional<Utf8Check::Verdict> presumed_;
  bool byMark_ = false;       // UTF-8 by its byte-order mark
  bool byBeginning_ = false;  // decided on the first kLookahead bytes alone
  // Single bytes that every later byte is checked against, until the end:
  // decided on a pipe's beginning, or presumed of two encodings.
  bool watched_ = false;
  bool seenUtf8_ = false;         // decoded a character that Windows-1252 holds
  std::int64_t passedAscii_ = 0;  // bytes handed on before the first one held back
  GrowingBytes held_;             // bytes held back until the encoding is decided
  Utf8Check check_;               // of held_, and of the watched bytes after it
  // The first bytes of a character whose last bytes have not come yet.
  std::uint8_t pending_[4] = {};
  std::size_t pendingCount_ = 0;
  GrowingBytes out_;  // decoded text
  // The characters that Windows-1252 lacks, by their place in out_, and as
  // the piece hands them on.
  struct UnmappableAt {
    std::size_t offset;
    char32_t character;
  };
  std::vector<UnmappableAt> unmappableAt_;
  std::vector<Unmappable> unmappable_;
  // Piece::foreign and Piece::utf8 of the decoded text, by their place in
  // out_, for the piece that Text() makes next.
  static constexpr std::size_t kNowhere = SIZE_MAX;
  std::size_t foreignAt_ = kNowhere;
  std::size_t utf8At_ = kNowhere;
};
