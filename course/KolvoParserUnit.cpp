#include "KolvoParserUnit.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "KolvoErrorUnit.h"

namespace {

// A buffer that held a huge record gives its memory back afterwards, so that
// one long record does not raise what every later course holds.
constexpr std::size_t kKeep = std::size_t{1} << 20;

// Copies `count` bytes to `into` through `table`, and returns the end.
char* Translate(char* into, const std::uint8_t* from, std::size_t count,
                const ImportParser::Table& table) {
  if (&table == &kSameBytes) {
    if (count > 0) std::memcpy(into, from, count);
    return into + count;
  }
  for (std::size_t i = 0; i < count; ++i) into[i] = static_cast<char>(table[from[i]]);
  return into + count;
}

// Whether the line holds the byte at `at` of the course's texts.
bool InLine(const TSpalten& spalten, const char* at) {
  const std::less<const char*> before;
  for (const TSpalte& spalte : spalten.Werte) {
    const std::string_view wert = spalte.Wert;
    if (!before(at, wert.data()) && before(at, wert.data() + wert.size())) return true;
  }
  return false;
}

}  // namespace

void ImportParser::KeptFields::Clear() {
  bytes.Clear(kKeep);
  count = 0;
  unmappable.clear();
}

TKursTexte ImportParser::KeptFields::Texts() const {
  std::size_t start = 0;
  return BuildTexts([&](std::size_t i) {
    const std::size_t end = i < count ? ends[i] : start;
    const std::string_view text(bytes.data() + start, end - start);
    start = end;
    return text;
  });
}

ImportParser::ImportParser(Events& events, std::string fileName)
    : events_(events), fileName_(std::move(fileName)) {}

void ImportParser::Feed(std::string_view bytes, const Table& table) {
  while (!bytes.empty()) Records(decoder_.Next(bytes), table);
}

void ImportParser::Finish(const Table& table) {
  Records(decoder_.Finish(), table);
  CompleteCourse();
}

bool ImportParser::Abandon(Kurs& kurs) {
  if (!courseOpen_) return false;
  courseOpen_ = false;
  // Only the decoder's placeholders stand for another character: in text it
  // decoded, every kPlaceholder is one, while in a file of single bytes the
  // same byte is the file's own (a Mac Roman "Å").
  const auto placeholders = [](GrowingBytes& text, const std::vector<char32_t>& characters) {
    if (characters.empty()) return;
    char* const bytes = text.data();
    std::replace(bytes, bytes + text.size(), ImportDecoder::kPlaceholder, '?');
  };
  placeholders(kept_.bytes, kept_.unmappable);
  placeholders(key_.bytes, key_.courseUnmappable);
  // A key that differs completes the course before it replaces the course's
  // key, so an open course's key is whole.
  kurs = Current();
  return true;
}

ImportParser::Kurs ImportParser::Current() const {
  return {std::string_view(key_.bytes.data(), key_.bytes.size()), kept_.Texts(), repeated_,
          courseLine_};
}

void ImportParser::Records(const ImportDecoder::Piece& piece, const Table& table) {
  if (piece.foreign != nullptr) foreignLine_ = LineAt(piece.text, piece.foreign);
  if (piece.utf8 != nullptr) utf8Line_ = LineAt(piece.text, piece.utf8);
  unmappable_ = piece.unmappable;
  nextUnmappable_ = 0;
  // Decoded text is in the export's encoding already.
  const Table& kept = piece.decoded ? kSameBytes : table;
  const auto* p = reinterpret_cast<const Byte*>(piece.text.data());
  const auto* const end = p + piece.text.size();
  SeparatorScan scan(piece.text);
  while (p != end) {
    const Byte* const from = p;
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kKey;
        if (*p == '\n') ++p;
        continue;
      case State::kKey:
        p = InKey(scan, p, kept);
        if (!unmappable_.empty()) TakeUnmappable(from, p, key_.recordUnmappable);
        break;
      case State::kKept:
        p = InKept(scan, p, kept);
        if (!unmappable_.empty()) TakeUnmappable(from, p, kept_.unmappable);
        break;
      case State::kUnused:
        p = scan.FieldEnd(p);
        break;
      case State::kRest:
        p = scan.RecordEnd(p);
        break;
    }
    if (p == end) break;
    Separator(*p++);
  }
  switch (piece.problem) {
    case ImportDecoder::Problem::kNone:
      break;
    case ImportDecoder::Problem::kNotUtf8:
      throw EImportError(fileName_, EImportError::Reason::kNotUtf8, recordsEnded_ + 1);
    case ImportDecoder::Problem::kNotUtf8AfterBeginning:
      throw EImportError(fileName_, EImportError::Reason::kNotUtf8AfterBeginning,
                         recordsEnded_ + 1);
    case ImportDecoder::Problem::kBadUtf16:
      throw EImportError(fileName_, EImportError::Reason::kBadUtf16, recordsEnded_ + 1);
    case ImportDecoder::Problem::kCutUtf16:
      throw EImportError(fileName_, EImportError::Reason::kCutUtf16, recordsEnded_ + 1);
    case ImportDecoder::Problem::kMixed:
      // The decoder has shown both places by now.
      assert(utf8Line_ > 0 && foreignLine_ > 0);
      throw EImportError::Mixed(fileName_, utf8Line_, foreignLine_);
  }
}

std::int64_t ImportParser::LineAt(std::string_view text, const char* at) const {
  std::int64_t line = recordsEnded_ + 1;
  // An LF right after a CR, this piece's first byte or not, ends no line of
  // its own.
  bool afterCr = state_ == State::kAfterCr;
  for (const char* p = text.data(); p != at; ++p) {
    if (*p == '\r' || (*p == '\n' && !afterCr)) ++line;
    afterCr = *p == '\r';
  }
  return line;
}

void ImportParser::TakeUnmappable(const Byte* from, const Byte* to, std::vector<char32_t>& into) {
  const auto at = [this](std::size_t i) {
    return reinterpret_cast<const Byte*>(unmappable_[i].at);
  };
  const std::less<const Byte*> before;
  while (nextUnmappable_ < unmappable_.size() && before(at(nextUnmappable_), from))
    ++nextUnmappable_;
  for (; nextUnmappable_ < unmappable_.size() && before(at(nextUnmappable_), to); ++nextUnmappable_)
    into.push_back(unmappable_[nextUnmappable_].character);
}

const ImportParser::Byte* ImportParser::InKey(SeparatorScan& scan, const Byte* p,
                                              const Table& table) {
  const Byte* const fieldEnd = scan.FieldEnd(p);
  if (!key_.differs) {
    // Compared with the current course's key as it comes.
    const auto* old = reinterpret_cast<const Byte*>(key_.bytes.data()) + key_.equalBytes;
    const std::size_t most =
        std::min(static_cast<std::size_t>(fieldEnd - p), key_.bytes.size() - key_.equalBytes);
    std::size_t equal = 0;
    while (equal < most && old[equal] == table[p[equal]]) ++equal;
    key_.equalBytes += equal;
    p += equal;
    if (p == fieldEnd) return p;
    KeyDiffers(key_.equalBytes);
  }
  const auto count = static_cast<std::size_t>(fieldEnd - p);
  key_.bytes.SetEnd(Translate(key_.bytes.Room(count), p, count, table));
  return fieldEnd;
}

const ImportParser::Byte* ImportParser::InKept(SeparatorScan& scan, const Byte* p,
                                               const Table& table) {
  for (;;) {
    const Byte* const fieldEnd = scan.FieldEnd(p);
    const auto count = static_cast<std::size_t>(fieldEnd - p);
    kept_.bytes.SetEnd(Translate(kept_.bytes.Room(count), p, count, table));
    p = fieldEnd;
    // A TAB between two kept fields, the most frequent separator, is taken
    // here; every other goes to Separator().
    if (p == scan.End() || *p != '\t' || field_ == kLastKeptField) return p;
    KeptEnd();
    ++p;
  }
}

void ImportParser::Separator(Byte separator) {
  if (separator == 0)
    throw EImportError(fileName_, EImportError::Reason::kNoText, recordsEnded_ + 1);
  switch (state_) {
    case State::kKey:
      KeyEnd();
      field_ = kKeyField + 1;
      break;
    case State::kUnused:
      state_ = State::kKept;
      field_ = kFirstKeptField;
      break;
    case State::kKept:
      if (field_ == kLastKeptField) state_ = State::kRest;
      KeptEnd();
      break;
    case State::kRest:
    case State::kAfterCr:
      break;
  }
  if (separator == '\t') return;
  // The record's end: the next record starts with its key, which may repeat
  // the course's.
  ++recordsEnded_;
  field_ = kKeyField;
  key_.equalBytes = 0;
  key_.differs = false;
  state_ = separator == '\r' ? State::kAfterCr : State::kKey;
}

void ImportParser::KeyEnd() {
  const bool repeats = !key_.differs && key_.equalBytes == key_.bytes.size() &&
                       key_.recordUnmappable == key_.courseUnmappable;
  if (repeats) {
    key_.recordUnmappable.clear();
    repeated_ = true;
    state_ = State::kRest;
    return;
  }
  if (!key_.differs) KeyDiffers(key_.equalBytes);  // a key that ended early, or other characters
  key_.bytes.Fit(kKeep);
  key_.courseUnmappable.swap(key_.recordUnmappable);
  key_.recordUnmappable.clear();
  kept_.Clear();
  courseOpen_ = true;
  repeated_ = false;
  courseLine_ = recordsEnded_ + 1;
  events_.KursGeoeffnet();
  state_ = State::kUnused;
}

void ImportParser::KeyDiffers(std::size_t equal) {
  // The course is complete while its key is still whole.
  CompleteCourse();
  key_.bytes.Shorten(equal);
  key_.differs = true;
}

void ImportParser::CompleteCourse() {
  if (!courseOpen_) return;
  const Kurs kurs = Current();
  CheckLine(kurs.Texte);
  courseOpen_ = false;
  events_.KursFertig(kurs);
  kept_.Clear();
}

void ImportParser::CheckLine(const TKursTexte& texts) const {
  if (kept_.unmappable.empty()) return;
  const TSpalten spalten = SpaltenBilden(texts, repeated_);
  // The placeholders in the kept bytes stand for the characters in order.
  const char* const bytes = kept_.bytes.data();
  std::size_t index = 0;
  for (std::size_t i = 0; i < kept_.bytes.size(); ++i) {
    if (bytes[i] != ImportDecoder::kPlaceholder) continue;
    assert(index < kept_.unmappable.size());
    if (InLine(spalten, bytes + i))
      throw EImportError(fileName_, EImportError::Reason::kUnmappable, courseLine_,
                         kept_.unmappable[index]);
    ++index;
  }
}
