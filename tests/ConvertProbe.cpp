// Converts as the window does, reading the whole import and closing it before
// the save, and prints the error's message or "OK".
//
//   kolvo-convert-probe IMPORTDATEI EXPORTDATEI

#include <cstdio>
#include <exception>

#include "KolvoWandlerUnit.h"

int main(int argc, char* argv[]) {
  if (argc != 3) return 2;
  try {
    DateiWandeln(argv[1], argv[2], /*umlaute=*/true);
  } catch (const std::exception& fehler) {
    std::printf("%s\n", fehler.what());
    return 1;
  }
  std::printf("OK\n");
  return 0;
}
