#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KolvoBytesUnit.h"

// Finds out how an import file is encoded and turns its text into the bytes
// the export holds. The timetable program writes single bytes (Mac Roman, to
// be translated by the umlaut table, or already Windows-1252); a file that an
// office has opened and saved again in an editor may come back as UTF-8 or
// UTF-16. The encoding is decided from the file itself, once:
//
// - a UTF-16 byte-order mark (FF FE or FE FF) as its first bytes makes it
//   UTF-16, little or big endian; a UTF-8 mark (EF BB BF) makes it UTF-8 and
//   is dropped;
// - otherwise the first sequence of non-ASCII bytes decides: a valid UTF-8
//   sequence of two to four bytes makes the file UTF-8, anything else makes
//   it a single-byte file. An export of the timetable program never starts
//   such a sequence: its umlauts are Mac Roman bytes 0x80 to 0x9F and 0xA7,
//   which UTF-8 allows only as the second byte of a sequence, and a Mac Roman
//   or Windows-1252 letter that could lead a sequence (0xC2 to 0xF4) would
//   have to be followed by such a byte, which no German text has;
// - a file without any non-ASCII byte is the same in every encoding.
//
// UTF-8 and UTF-16 text is handed on in Windows-1252, the export's own
// encoding, in which the umlaut table puts a Mac Roman file's umlauts as well;
// a single-byte file is handed on as it is, for the umlaut table to translate.
class ImportDecoder {
 public:
  enum class Problem {
    kNone,
    kNotUtf8,     // a UTF-8 file has bytes that are no UTF-8
    kBadUtf16,    // a UTF-16 file has half a surrogate pair
    kUnmappable,  // a character that Windows-1252 has no byte for
  };

  // The next piece of text.
  struct Piece {
    std::string_view text;
    bool decoded;  // already Windows-1252; otherwise the file's own bytes
    Problem problem;
    char32_t character;  // the character of kUnmappable
  };

  ImportDecoder() = default;
  ImportDecoder(const ImportDecoder&) = delete;
  ImportDecoder& operator=(const ImportDecoder&) = delete;

  // Takes bytes from the front of `bytes`, the file's next ones, and returns
  // the text they make; at least one byte is taken, or a problem returned. A
  // character split between two calls comes whole with the later one. When
  // the problem is not kNone, `text` holds the text before the fault, and the
  // file cannot be read on. The text stays valid until the next call.
  Piece Next(std::string_view& bytes);

 private:
  enum class Encoding { kUndecided, kSingleByte, kUtf8, kUtf16Le, kUtf16Be };

  Piece Decide(std::string_view& bytes);
  Piece DecodeUtf8(std::string_view& bytes);
  Piece DecodeUtf16(std::string_view& bytes);
  // Appends the Windows-1252 byte of `character` to out_; false if none.
  bool Put(char32_t character);
  // Takes bytes into pending_ until it holds `count`; false if `bytes` ran out.
  bool Gather(std::string_view& bytes, std::size_t count);
  Piece Text(Problem problem = Problem::kNone, char32_t character = 0);

  Encoding encoding_ = Encoding::kUndecided;
  std::int64_t taken_ = 0;  // bytes taken before pending_'s
  // The start of a character whose last bytes have not come yet.
  std::uint8_t pending_[4] = {};
  std::size_t pendingCount_ = 0;
  GrowingBytes out_;  // decoded text
};
