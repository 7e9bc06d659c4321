/*
 * Gives tests a temporary folder that removes itself, whole-file reading and writing, and plain
 * strings to compare. File contents pass in binary mode, so line ends stay as they are on every
 * platform. Listings are sorted, because a directory is read in no set order.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "KolvoKursUnit.h"

namespace fs = std::filesystem;

namespace {

// A name as the program spells it (UTF-8 on Windows) as the file system
// library takes it.
fs::path Native(const std::string& name) {
#ifdef _WIN32
  // A char8_t string is taken as UTF-8, while a plain one would be read in the system's code page
  // on Windows.
  return fs::path(std::u8string(name.begin(), name.end()));
#else
  return fs::path(name);
#endif
}

}  // namespace

TempDir::TempDir() {
  std::random_device random;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() / ("kolvo-test-" + std::to_string(random()));
    // Gives false when the folder already exists, so a name another test has taken leads to a new
    // number; other errors throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate.make_preferred().string();
      break;
    }
  }
  fs::permissions(path_, fs::perms::owner_all);
}

void TempDir::OpenToEveryone() const { fs::permissions(path_, fs::perms::all); }

TempDir::~TempDir() {
  std::error_code ignored;
  // Permissions that a test took away would stop the removal.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    // Links are skipped because the change would reach the file they point to, perhaps outside
    // this folder. A folder gets its rights back before the iterator steps into it.
    if (!entry.is_symlink())
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(const std::string& name) const {
  return (fs::path(path_) / name).make_preferred().string();
}

std::string TempDir::Listing() const {
  std::string names;
  std::vector<std::string> sorted;
  for (const auto& entry : fs::directory_iterator(path_))
    sorted.push_back(entry.path().filename().string());
  std::sort(sorted.begin(), sorted.end());
  // Files "b" and "a" give "a b ", with a space after the last name too; an empty folder gives "".
  for (const auto& name : sorted) names += name + " ";
  return names;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void AppendFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(Native(path), std::ios::binary | std::ios::app);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file gives "", not an error.
  return bytes.str();
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // Does not follow links, so a link whose target is gone still exists. A name whose status cannot
  // be read counts as existing too.
  return fs::symlink_status(Native(path), ignored).type() != fs::file_type::not_found;
}

// Gives "" when `body` throws nothing; what is not a std::exception passes through to the caller.
std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string Summary(const TKurs& k) {
  std::string s = k.Mehrfach() ? "*" : "";
  for (const auto text : {k.Stunden(), k.KursZusatz(), k.Lehrer(), k.LehrerZusatz(), k.Fach(),
                          k.FachZusatz(), k.Klasse(), k.KlasseZusatz()}) {
    s += text;
    s += "|";
  }
  // Takes off the bar after the last of the eight texts. A course with all texts empty gives seven
  // bars, with "*" in front if Mehrfach() holds.
  s.pop_back();
  return s;
}

std::string FolderListing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Hides the exact temporary name before sorting: "a.txt" and "a.txt.kolvo-tmp" give
    // "<temporary> a.txt ".
    names.push_back(name.find(".kolvo-") != std::string::npos ? "<temporary>" : name);
  }
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const auto& name : names) listing += name + " ";
  return listing;
}
