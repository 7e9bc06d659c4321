// Holds a file, as another program would, until its standard input ends;
// says "gehalten" once it holds the file. It reads the file, or, with
// --schreiben, holds it as a save of this program holds the file it is about
// to replace: as a writer, whom no reader may meet.
//
//   kolvo-hold [--schreiben] DATEI

#include <iostream>
#include <string>

#include "KolvoBufferUnit.h"

int main(int argc, char* argv[]) {
  const bool writer = argc == 3 && std::string(argv[1]) == "--schreiben";
  if (argc != (writer ? 3 : 2)) return 2;
  try {
    TBuffer puffer(argv[argc - 1], writer ? TBuffer::Mode::Create : TBuffer::Mode::Read);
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
