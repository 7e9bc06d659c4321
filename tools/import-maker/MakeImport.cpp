// Writes a made-up timetable export to standard output, for the scripts:
//
//   kolvo-make-import [--gemischt] [--je-schluessel N] SAETZE > import.txt
//
// SAETZE records with the keys 0, 1, 2, ...; --gemischt changes the texts from
// record to record; --je-schluessel N puts key k on 1 + k % N records in a row.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImportMaker.h"

namespace {

// A whole number from 1, or 0 for anything else.
std::int64_t Number(const char* text) {
  char* end = nullptr;
  const long long number = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && number >= 1 ? number : 0;
}

int WrongCall() {
  std::fputs("Aufruf: kolvo-make-import [--gemischt] [--je-schluessel N] SAETZE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  ImportRecipe recipe;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--gemischt") {
      recipe.varied = true;
    } else if (argument == "--je-schluessel" && i + 1 < argc) {
      recipe.sameKeyAtMost = static_cast<int>(Number(argv[++i]));
      if (recipe.sameKeyAtMost < 1) return WrongCall();
    } else if (recipe.records == 0) {
      if ((recipe.records = Number(argv[i])) == 0) return WrongCall();
    } else {
      return WrongCall();
    }
  }
  if (recipe.records == 0) return WrongCall();
  return WriteImport(recipe, stdout) && std::fflush(stdout) == 0 ? 0 : 1;
}
