#include "KolvoTemporaryNameUnit.h"

#include <string_view>

namespace {

constexpr std::string_view kMark = ".kolvo-";
constexpr std::size_t kRandomLength = 8;
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
// The longest name that the file systems of offices take, in bytes or
// UTF-16 units alike for the names of the program's own.
constexpr std::size_t kLongestName = 255;

}  // namespace

std::string TemporaryName(const std::string& target, std::uint64_t random) {
  std::string suffix(kMark);
  for (std::size_t i = 0; i < kRandomLength; ++i, random /= kDigits.size())
    suffix += kDigits[random % kDigits.size()];
  if (target.size() + 1 + suffix.size() > kLongestName) return suffix;
  return "." + target + suffix;
}

bool IsTemporaryName(const std::string& name) {
  const std::size_t length = kMark.size() + kRandomLength;
  if (name.size() < length || name[0] != '.') return false;
  const std::string_view tail = std::string_view(name).substr(name.size() - length);
  return tail.starts_with(kMark) &&
         tail.find_first_not_of(kDigits, kMark.size()) == std::string_view::npos;
}
