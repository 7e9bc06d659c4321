#include "KolvoParserUnit.h"

#include <bit>
#include <cstring>
#include <utility>

#include "KolvoErrorUnit.h"

namespace {

using Byte = std::uint8_t;
using Classes = std::array<bool, 256>;

// A buffer that held a huge record gives its memory back afterwards, so that
// one long record does not raise what every later course holds.
constexpr std::size_t kKeep = std::size_t{1} << 20;

// The bytes at which a field ends: TAB, LF and CR; and NUL, which no text
// holds, so that it is met wherever it stands.
constexpr Classes kFieldEnd = [] {
  Classes classes{};
  classes[0] = classes['\t'] = classes['\n'] = classes['\r'] = true;
  return classes;
}();

// Where nothing but a record's end matters, a TAB passes too.
constexpr Classes kRecordEnd = [] {
  Classes classes = kFieldEnd;
  classes['\t'] = false;
  return classes;
}();

// Decoded text is in the export's encoding already.
constexpr std::array<std::uint8_t, 256> kUnchanged = [] {
  std::array<std::uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) table[byte] = static_cast<std::uint8_t>(byte);
  return table;
}();

// Where nothing but a record's end matters, the rest of a record is passed
// over eight bytes at a time: XOR with a byte sought in every place leaves a
// zero byte where it stands, and the subtraction below marks the high bit of
// every zero byte (Mycroft's test). A mark may be set in error above a zero
// byte, never below it, so the lowest mark is the first byte sought.
constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
constexpr std::uint64_t ZeroBytes(std::uint64_t word) { return (word - kOnes) & ~word & kHigh; }
constexpr bool kWords = std::endian::native == std::endian::little;

std::uint64_t Word(const Byte* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

EImportError::Reason ReasonOf(ImportDecoder::Problem problem) {
  switch (problem) {
    case ImportDecoder::Problem::kNotUtf8:
      return EImportError::Reason::kNotUtf8;
    case ImportDecoder::Problem::kBadUtf16:
      return EImportError::Reason::kBadUtf16;
    default:
      return EImportError::Reason::kUnmappable;
  }
}

}  // namespace

const ImportParser::Byte* ImportParser::SkipTo(const Classes& classes, const Byte* p,
                                               const Byte* end) {
  while (p != end && !classes[*p]) ++p;
  return p;
}

const ImportParser::Byte* ImportParser::SkipToRecordEnd(const Byte* p, const Byte* end) {
  if constexpr (kWords) {
    while (end - p >= 8) {
      const std::uint64_t word = Word(p);
      const std::uint64_t hits =
          ZeroBytes(word) | ZeroBytes(word ^ (kOnes * '\r')) | ZeroBytes(word ^ (kOnes * '\n'));
      if (hits != 0) return p + std::countr_zero(hits) / 8;
      p += 8;
    }
  }
  return SkipTo(kRecordEnd, p, end);
}

ImportParser::ImportParser(Events& events, std::string fileName)
    : events_(events), fileName_(std::move(fileName)) {}

void ImportParser::Feed(std::string_view bytes, const Table& table) {
  while (!bytes.empty()) {
    const ImportDecoder::Piece piece = decoder_.Next(bytes);
    Records(piece.text, piece.decoded ? kUnchanged : table);
    if (piece.problem != ImportDecoder::Problem::kNone)
      throw EImportError(fileName_, ReasonOf(piece.problem), recordsEnded_ + 1, piece.character);
  }
}

void ImportParser::Finish() { CompleteCourse(); }

void ImportParser::Records(std::string_view text, const Table& table) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kKey;
        if (*p == '\n') ++p;
        continue;
      case State::kKey:
        p = InKey(p, end, table);
        break;
      case State::kKept:
        p = InKept(p, end, table);
        break;
      case State::kUnused:
        p = SkipTo(kFieldEnd, p, end);
        break;
      case State::kRest:
        p = SkipToRecordEnd(p, end);
        break;
    }
    if (p == end) return;
    Separator(*p++);
  }
}

const ImportParser::Byte* ImportParser::InKey(const Byte* p, const Byte* end, const Table& table) {
  if (!differs_) {
    // Compared with the current course's key as it comes.
    const auto* old = reinterpret_cast<const Byte*>(key_.data());
    const auto* const oldEnd = old + key_.size();
    old += equalBytes_;
    const Byte* const start = p;
    while (p != end && !kFieldEnd[*p] && old != oldEnd && *old == table[*p]) {
      ++old;
      ++p;
    }
    equalBytes_ += static_cast<std::size_t>(p - start);
    if (p == end || kFieldEnd[*p]) return p;
    KeyDiffers(equalBytes_);
  }
  char* into = key_.Room(static_cast<std::size_t>(end - p));
  while (p != end && !kFieldEnd[*p]) *into++ = static_cast<char>(table[*p++]);
  key_.SetEnd(into);
  return p;
}

const ImportParser::Byte* ImportParser::InKept(const Byte* p, const Byte* end, const Table& table) {
  char* into = kept_.Room(static_cast<std::size_t>(end - p));
  for (;;) {
    while (p != end && !kFieldEnd[*p]) *into++ = static_cast<char>(table[*p++]);
    // A TAB between two kept fields, the most frequent separator, is taken
    // here; every other goes to Separator().
    if (p == end || *p != '\t' || field_ == 10) break;
    kept_.SetEnd(into);
    KeptEnd();
    ++p;
  }
  kept_.SetEnd(into);
  return p;
}

void ImportParser::Separator(Byte separator) {
  if (separator == 0)
    throw EImportError(fileName_, EImportError::Reason::kNoText, recordsEnded_ + 1);
  switch (state_) {
    case State::kKey:
      KeyEnd();
      field_ = 2;
      break;
    case State::kUnused:
      state_ = State::kKept;
      field_ = 3;
      break;
    case State::kKept:
      if (field_ == 10) state_ = State::kRest;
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
  field_ = 1;
  equalBytes_ = 0;
  differs_ = false;
  state_ = separator == '\r' ? State::kAfterCr : State::kKey;
}

void ImportParser::KeyEnd() {
  if (!differs_ && equalBytes_ == key_.size()) {
    repeated_ = true;
    events_.CourseRepeated();
    state_ = State::kRest;
    return;
  }
  if (!differs_) KeyDiffers(equalBytes_);  // a key that ended early
  key_.Fit(kKeep);
  kept_.Clear(kKeep);
  keptCount_ = 0;
  courseOpen_ = true;
  repeated_ = false;
  events_.CourseOpened();
  state_ = State::kUnused;
}

void ImportParser::KeyDiffers(std::size_t equal) {
  key_.Shorten(equal);
  differs_ = true;
  CompleteCourse();
}

void ImportParser::CompleteCourse() {
  if (!courseOpen_) return;
  courseOpen_ = false;
  events_.CourseComplete(Texts(), repeated_);
  kept_.Clear(kKeep);
  keptCount_ = 0;
}

TKursTexte ImportParser::Texts() const {
  TKursTexte texts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::size_t end = i < keptCount_ ? keptEnds_[i] : start;
    texts[i] = std::string_view(kept_.data() + start, end - start);
    start = end;
  }
  return texts;
}
