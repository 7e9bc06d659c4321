#include "KolvoTemporaryNameUnit.h"

namespace {

constexpr std::string_view kMark = ".kolvo-";
constexpr std::size_t kRandomLength = 8;
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
// The longest name that the file systems of offices take, in bytes or
// UTF-16 units alike: a character of UTF-8 is never fewer bytes than UTF-16
// units.
constexpr std::size_t kLongestName = 255;

// ".<target>.kolvo-", the target cut where it would make the name too long.
std::string Stem(const std::string& target) {
  constexpr std::size_t kRoom = kLongestName - 1 - kMark.size() - kRandomLength;
  std::size_t length = target.size();
  if (length > kRoom) {
    length = kRoom;
    // Not inside a character of UTF-8: its continuing bytes are 10xxxxxx.
    while (length > 0 && (static_cast<unsigned char>(target[length]) & 0xC0) == 0x80) --length;
  }
  std::string stem = ".";
  stem.append(target, 0, length);
  stem += kMark;
  return stem;
}

}  // namespace

std::string TemporaryName(const std::string& target, std::uint64_t random) {
  std::string name = Stem(target);
  for (std::size_t i = 0; i < kRandomLength; ++i, random /= kDigits.size())
    name += kDigits[random % kDigits.size()];
  return name;
}

bool BeginsAsSaved(std::string_view start, std::string_view signature) {
  return signature.starts_with(start);
}

bool IsTemporaryNameOf(const std::string& name, const std::string& target) {
  const std::string stem = Stem(target);
  return name.size() == stem.size() + kRandomLength && name.starts_with(stem) &&
         name.find_first_not_of(kDigits, stem.size()) == std::string::npos;
}
