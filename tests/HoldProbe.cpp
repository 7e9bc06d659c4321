// Holds a file open for reading, as another program would, until its standard
// input ends; says "gehalten" once it holds the file.
//
//   kolvo-hold DATEI

#include <iostream>
#include <string>

#include "KolvoBufferUnit.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  try {
    TBuffer puffer(argv[1], TBuffer::Mode::Read);
    std::cout << "gehalten" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  } catch (const std::exception& fehler) {
    std::cerr << fehler.what() << "\n";
    return 1;
  }
  return 0;
}
