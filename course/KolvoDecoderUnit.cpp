#include "KolvoDecoderUnit.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// The decoded text of one piece is at most as long as the piece; a buffer
// that a huge piece made larger than this is given back.
constexpr std::size_t kKeep = std::size_t{1} << 20;

// The length of the UTF-8 sequence that `lead` starts; 0 when it starts none.
std::size_t SequenceLength(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may stand at `index` (from 1) in the sequence that `lead`
// starts. The narrower ranges after four leads keep out overlong forms,
// surrogates and code points beyond U+10FFFF.
bool Continues(std::uint8_t lead, std::size_t index, std::uint8_t byte) {
  std::uint8_t low = 0x80, high = 0xBF;
  if (index == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return byte >= low && byte <= high;
}

char32_t CodePoint(const std::uint8_t* sequence, std::size_t length) {
  char32_t character = sequence[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) character = (character << 6) | (sequence[i] & 0x3F);
  return character;
}

// Whether none of the eight bytes at `p` is beyond ASCII.
bool AllAscii(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080) == 0;
}

// The characters of Windows-1252 between 0x80 and 0x9F; below and above
// them its bytes are those of the first 256 code points.
constexpr std::pair<char32_t, std::uint8_t> kWindows1252[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

// The Windows-1252 byte of `character`, or -1.
int Windows1252(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
    return static_cast<int>(character);
  for (const auto& [code, byte] : kWindows1252) {
    if (code == character) return byte;
  }
  return -1;
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    char32_t character = byte;
    if (byte >= 0x80 && byte < 0xA0) {
      character = 0xFFFD;
      for (const auto& [code, mapped] : kWindows1252) {
        if (mapped == byte) character = code;
      }
    }
    AppendUtf8(utf8, character);
  }
  return utf8;
}

void Utf8Check::Feed(std::string_view bytes) {
  const auto* const begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = begin + bytes.size();
  const auto foreign = [&](const std::uint8_t* at) {
    if (invalid_++ == 0) firstForeign_ = fed_ + (at - begin);
  };
  const auto* p = begin;
  while (p != end) {
    if (missing_ > 0) {
      if (!Continues(lead_, position_, *p)) {
        // The character is cut short; the byte may begin the next one.
        foreign(p);
        missing_ = 0;
        continue;
      }
      character_ = character_ << 6 | (*p & 0x3F);
      ++p;
      ++position_;
      if (--missing_ == 0) {
        ++multibyte_;
        if (Windows1252(character_) >= 0 && mappable_++ == 0) firstUtf8_ = fed_ + (p - 1 - begin);
      }
      continue;
    }
    while (end - p >= 8 && AllAscii(p)) p += 8;
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    lead_ = *p;
    const std::size_t length = SequenceLength(lead_);
    if (length == 0) {
      foreign(p);
    } else {
      character_ = lead_ & (0x7F >> length);
      missing_ = length - 1;
      position_ = 1;
    }
    ++p;
  }
  fed_ += static_cast<std::int64_t>(bytes.size());
}

Utf8Check::Verdict Utf8Check::Judge() const {
  if (invalid_ == 0) return multibyte_ > 0 ? Verdict::kUtf8 : Verdict::kSingleBytes;
  return mappable_ > 0 ? Verdict::kMixed : Verdict::kSingleBytes;
}

ImportDecoder::Piece ImportDecoder::Next(std::string_view& bytes) {
  out_.Clear(kKeep);
  unmappableAt_.clear();
  if (encoding_ != Encoding::kUndecided) held_.Clear(0);  // released by the call before
  switch (encoding_) {
    case Encoding::kUndecided:
      return Undecided(bytes);
    case Encoding::kSingleByte: {
      const std::int64_t start = check_.Fed();
      if (watched_) check_.Feed(bytes);
      const Piece piece = SingleBytes(bytes, start);
      bytes = {};
      return piece;
    }
    case Encoding::kUtf8:
      return DecodeUtf8(bytes);
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      return DecodeUtf16(bytes);
  }
  return Text();
}

ImportDecoder::Piece ImportDecoder::Finish() {
  out_.Clear(kKeep);
  unmappableAt_.clear();
  if (encoding_ == Encoding::kUndecided) return Decide(true);
  const bool cut = pendingCount_ > 0;
  pendingCount_ = 0;
  // A UTF-16 file is cut off where it ends inside a character: whatever
  // the editor saved, it wrote whole units. A UTF-8 character that the file
  // ends inside can only stand after its last separator, all of which are
  // ASCII, and there the import's rules drop every byte anyway.
  if (cut && (encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be))
    return Text(Problem::kCutUtf16);
  return Text();
}

ImportDecoder::Piece ImportDecoder::Undecided(std::string_view& bytes) {
  if (held_.size() == 0) {
    // Plain ASCII reads the same in every encoding, and decides nothing.
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t ascii = 0;
    while (bytes.size() - ascii >= 8 && AllAscii(p + ascii)) ascii += 8;
    while (ascii < bytes.size() && p[ascii] < 0x80) ++ascii;
    if (ascii > 0) {
      const Piece piece{bytes.substr(0, ascii), false, Problem::kNone, {}};
      bytes.remove_prefix(ascii);
      passedAscii_ += static_cast<std::int64_t>(ascii);
      return piece;
    }
  }
  // No more than the lookahead, so that a pipe is decided on the same bytes
  // however its writer hands them over.
  const std::string_view taken = bytes.substr(0, kLookahead - std::min(kLookahead, held_.size()));
  char* into = held_.Room(taken.size());
  std::memcpy(into, taken.data(), taken.size());
  held_.SetEnd(into + taken.size());
  check_.Feed(taken);
  bytes.remove_prefix(taken.size());
  return Decide(false);
}

ImportDecoder::Piece ImportDecoder::Decide(bool atEnd) {
  if (held_.size() == 0) return Text();
  std::size_t markLength = 0;
  const auto mark = ByteOrderMark(atEnd, markLength);
  if (mark == Encoding::kUndecided) return Text();  // may still become one
  const Encoding encoding = mark ? *mark : WithoutMark(atEnd);
  if (encoding == Encoding::kUndecided) return Text();
  encoding_ = encoding;
  byMark_ = mark == Encoding::kUtf8;
  std::string_view held(held_.data() + markLength, held_.size() - markLength);
  switch (encoding_) {
    case Encoding::kSingleByte:
      // The check was fed from the first byte held on.
      return SingleBytes(held, 0);
    case Encoding::kUtf8:
      return DecodeUtf8(held);
    default:
      return DecodeUtf16(held);
  }
}

std::optional<ImportDecoder::Encoding> ImportDecoder::ByteOrderMark(bool atEnd,
                                                                    std::size_t& length) const {
  if (passedAscii_ > 0) return std::nullopt;  // a mark stands only at the very start
  static constexpr std::pair<std::string_view, Encoding> kMarks[] = {
      {"\xFF\xFE", Encoding::kUtf16Le},
      {"\xFE\xFF", Encoding::kUtf16Be},
      {"\xEF\xBB\xBF", Encoding::kUtf8},
  };
  const std::string_view held(held_.data(), held_.size());
  for (const auto& [mark, encoding] : kMarks) {
    if (held.starts_with(mark)) {
      length = mark.size();
      return encoding;
    }
    if (!atEnd && mark.starts_with(held)) return Encoding::kUndecided;
  }
  return std::nullopt;
}

ImportDecoder::Encoding ImportDecoder::WithoutMark(bool atEnd) {
  Utf8Check::Verdict verdict;
  if (presumed_) {
    verdict = *presumed_;
    // Single bytes that the whole file proved need no more checking.
    watched_ = verdict == Utf8Check::Verdict::kMixed;
  } else {
    if (!atEnd && held_.size() < kLookahead) return Encoding::kUndecided;
    byBeginning_ = !atEnd;
    verdict = check_.Judge();
    watched_ = true;
  }
  // A file of two encodings is read as single bytes up to where the second
  // shows, so that the lines of both are known when it is refused.
  return verdict == Utf8Check::Verdict::kUtf8 ? Encoding::kUtf8 : Encoding::kSingleByte;
}

ImportDecoder::Piece ImportDecoder::SingleBytes(std::string_view bytes, std::int64_t start) {
  Piece piece{bytes, false, Problem::kNone, {}};
  // A place found before `start` was handed on with an earlier piece.
  const auto at = [&](std::int64_t offset) -> const char* {
    if (offset < start) return nullptr;
    return bytes.data() + std::min(offset - start, static_cast<std::int64_t>(bytes.size()));
  };
  piece.foreign = at(check_.FirstForeign());
  piece.utf8 = at(check_.FirstUtf8());
  if (check_.Judge() == Utf8Check::Verdict::kMixed) {
    // The second of the two is in these bytes; the file is read no further.
    const std::int64_t second = std::max(check_.FirstForeign(), check_.FirstUtf8());
    piece.text = bytes.substr(0, static_cast<std::size_t>(at(second) - bytes.data()));
    piece.problem = Problem::kMixed;
  }
  return piece;
}

ImportDecoder::Piece ImportDecoder::DecodeUtf8(std::string_view& bytes) {
  // A character completed from the last piece is one byte more than this
  // piece's bytes.
  out_.Room(bytes.size() + 1);
  if (pendingCount_ > 0) {
    const Problem problem = CompletePending(bytes);
    if (problem != Problem::kNone || pendingCount_ > 0) return Text(problem);
  }

  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  // Room for every byte was made above: a character never decodes to more
  // bytes than it has.
  char* const base = out_.data();
  char* into = base + out_.size();
  Problem problem = Problem::kNone;
  // Every byte left decodes to at most one: the room made above holds them.
  assert(out_.room() >= bytes.size());
  while (p != end) {
    if (*p < 0x80) {
      *into++ = static_cast<char>(*p++);
      continue;
    }
    const std::size_t length = SequenceLength(*p);
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && p + valid != end && Continues(*p, valid, p[valid]))
      ++valid;
    if (valid == 0 || (valid < length && p + valid != end)) {
      problem = NotUtf8();
      foreignAt_ = static_cast<std::size_t>(into - base);
      break;
    }
    if (valid < length) {  // the piece ends inside the character
      std::memcpy(pending_, p, valid);
      pendingCount_ = valid;
      p = end;
      break;
    }
    const char32_t character = CodePoint(p, length);
    const int byte = Windows1252(character);
    if (byte < 0) {
      unmappableAt_.push_back({static_cast<std::size_t>(into - base), character});
      *into++ = kPlaceholder;
    } else {
      if (!seenUtf8_) NoteUtf8(static_cast<std::size_t>(into - base));
      *into++ = static_cast<char>(byte);
    }
    p += length;
  }
  out_.SetEnd(into);
  bytes.remove_prefix(
      static_cast<std::size_t>(p - reinterpret_cast<const std::uint8_t*>(bytes.data())));
  return Text(problem);
}

ImportDecoder::Problem ImportDecoder::CompletePending(std::string_view& bytes) {
  const std::size_t length = SequenceLength(pending_[0]);
  while (pendingCount_ < length) {
    if (bytes.empty()) return Problem::kNone;  // still incomplete
    if (!Continues(pending_[0], pendingCount_, static_cast<std::uint8_t>(bytes[0]))) {
      foreignAt_ = out_.size();
      return NotUtf8();
    }
    Gather(bytes, pendingCount_ + 1);
  }
  pendingCount_ = 0;
  const char32_t character = CodePoint(pending_, length);
  if (!seenUtf8_ && Windows1252(character) >= 0) NoteUtf8(out_.size());
  Put(character);
  return Problem::kNone;
}

ImportDecoder::Piece ImportDecoder::DecodeUtf16(std::string_view& bytes) {
  out_.Room(bytes.size() / 2 + 2);
  const bool little = encoding_ == Encoding::kUtf16Le;
  const auto unit = [this, little](std::size_t at) {
    return little ? pending_[at] | pending_[at + 1] << 8 : pending_[at] << 8 | pending_[at + 1];
  };
  while (Gather(bytes, 2)) {
    char32_t character = static_cast<char32_t>(unit(0));
    if (character >= 0xD800 && character <= 0xDBFF) {
      if (!Gather(bytes, 4)) break;
      const auto low = static_cast<char32_t>(unit(2));
      if (low < 0xDC00 || low > 0xDFFF) return Text(Problem::kBadUtf16);
      character = 0x10000 + ((character - 0xD800) << 10) + (low - 0xDC00);
    } else if (character >= 0xDC00 && character <= 0xDFFF) {
      return Text(Problem::kBadUtf16);
    }
    pendingCount_ = 0;
    Put(character);
  }
  return Text();
}

ImportDecoder::Problem ImportDecoder::NotUtf8() const {
  // A file that says it is UTF-8 is UTF-8 with a fault; one taken for UTF-8
  // that has shown an umlaut in UTF-8 before is of two encodings.
  if (seenUtf8_ && !byMark_) return Problem::kMixed;
  return byBeginning_ ? Problem::kNotUtf8AfterBeginning : Problem::kNotUtf8;
}

void ImportDecoder::NoteUtf8(std::size_t offset) {
  seenUtf8_ = true;
  utf8At_ = offset;
}

void ImportDecoder::Put(char32_t character) {
  int byte = Windows1252(character);
  if (byte < 0) {
    unmappableAt_.push_back({out_.size(), character});
    byte = static_cast<std::uint8_t>(kPlaceholder);
  }
  char* into = out_.Room(1);
  *into = static_cast<char>(byte);
  out_.SetEnd(into + 1);
}

bool ImportDecoder::Gather(std::string_view& bytes, std::size_t count) {
  assert(count <= std::size(pending_));  // a character has at most four bytes
  if (pendingCount_ >= count) return true;
  const std::size_t taken = std::min(count - pendingCount_, bytes.size());
  std::memcpy(pending_ + pendingCount_, bytes.data(), std::min(taken, std::size(pending_)));
  pendingCount_ += taken;
  bytes.remove_prefix(taken);
  return pendingCount_ == count;
}

ImportDecoder::Piece ImportDecoder::Text(Problem problem) {
  unmappable_.clear();
  for (const auto& [offset, character] : unmappableAt_)
    unmappable_.push_back({out_.data() + offset, character});
  Piece piece{std::string_view(out_.data(), out_.size()), true, problem, unmappable_};
  if (foreignAt_ != kNowhere) piece.foreign = out_.data() + foreignAt_;
  if (utf8At_ != kNowhere) piece.utf8 = out_.data() + utf8At_;
  foreignAt_ = utf8At_ = kNowhere;
  return piece;
}
