/*
 * Generates import data from a recipe, as TAB-separated records in which a key may repeat over
 * several records in a row. One generator builds the records and hands them on in pieces, so that
 * a large import can go to a file without being held in memory whole; the callers either join the
 * pieces or write them. It always starts its random numbers from the same seed.
 */
#include "ImportMaker.h"

#include <cassert>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "Random.h"

namespace {

// The record of `key`: key, course's addition, hours, marker, teacher,
// teacher's addition, subject, subject's addition, class, class's addition.
std::string Record(std::int64_t key, const ImportRecipe& recipe, Random& random) {
  static const char* const kLehrer[] = {"Schm", "M\x9Fll", "K\x9Ahl", "Gro\xA7", "Wolf", "B\x8Ar"};
  static const char* const kFach[] = {"D", "M", "E", "Ek", "Mu", "Sp", "\x80WL"};
  static const char* const kZusatz[] = {"", "$GK$", "$LK$%21%#12#", "$GK$&", "$ZK$%9%#5#"};
  std::string kursZusatz, rest;
  if (recipe.varied) {
    kursZusatz = "Kurs " + std::to_string(key % 97);
    rest = std::to_string(1 + random.Below(6)) + "\t" + kZusatz[random.Below(std::size(kZusatz))] +
           "\t" + kLehrer[random.Below(std::size(kLehrer))] + "\t" +
           (random.Below(4) == 0 ? "$Brau$" : "") + "\t" + kFach[random.Below(std::size(kFach))] +
           "\t\t" + std::to_string(5 + random.Below(6)) + "a\t";
  } else {
    rest = std::string("2\t$GK$\t") + recipe.lehrer + "\t\tD\t\t05a\t";
  }
  std::string record = std::to_string(key) + "\t" + kursZusatz + "\t" + rest + recipe.lineEnd;
  // Pads the record to its exact size, line end included, with "x" at the end of the course's
  // addition, just before the second TAB. A 24-byte record with recordBytes 30 gets six. The check
  // comes first because the unsigned subtraction would wrap around.
  if (recipe.recordBytes > 0) {
    const auto size = static_cast<std::size_t>(recipe.recordBytes);
    if (record.size() > size) throw std::length_error("recordBytes too small for the record");
    record.insert(record.find('\t') + 1 + kursZusatz.size(), size - record.size(), 'x');
  }
  return record;
}

// Hands the import to `take` in pieces of about a megabyte; stops where
// `take` says false.
void Make(const ImportRecipe& recipe, const std::function<bool(std::string_view)>& take) {
  constexpr std::size_t kPiece = 1 << 20;
  assert((recipe.records > 0) != (recipe.bytes > 0) && "records or bytes, one of them");
  assert(recipe.sameKeyAtMost >= 1);
  Random random(42);
  std::string bytes;
  std::int64_t records = 0, size = 0;
  // A byte target is met by whole records, so the import may exceed it by less than one record; a
  // record target is met exactly.
  const auto done = [&] {
    return recipe.bytes > 0 ? size >= recipe.bytes : records == recipe.records;
  };
  for (std::int64_t key = recipe.firstKey; !done(); ++key) {
    const std::string record = Record(key, recipe, random);
    // With sameKeyAtMost 3, keys 3, 4 and 5 give one, two and three identical records. The target
    // is checked here too, so a run may be cut short.
    for (int i = 0; i <= key % recipe.sameKeyAtMost && !done(); ++i) {
      bytes += record;
      size += static_cast<std::int64_t>(record.size());
      ++records;
    }
    if (bytes.size() >= kPiece) {
      if (!take(bytes)) return;
      bytes.clear();
    }
  }
  // Hands over what is left below a full piece, which may be empty.
  take(bytes);
}

}  // namespace

std::string MakeImport(const ImportRecipe& recipe) {
  std::string import;
  Make(recipe, [&import](std::string_view piece) {
    import += piece;
    return true;
  });
  return import;
}

bool WriteImport(const ImportRecipe& recipe, std::FILE* file) {
  bool written = true;
  Make(recipe, [&](std::string_view piece) {
    written = std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
    return written;
  });
  return written;
}

bool WriteImport(const ImportRecipe& recipe, const std::string& path) {
  std::FILE* const file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = WriteImport(recipe, file);
  // Closes the file even after a failed write. Buffered bytes may reach the disk only now, so a
  // failing close counts as a failed write.
  return std::fclose(file) == 0 && written;
}
