// kolvo-wandeln: converts a course export of the timetable program into the
// course import file of the school statistics program, without a window.

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KolvoBytesUnit.h"
#include "KolvoConsoleUnit.h"
#include "KolvoErrorUnit.h"
#include "KolvoFileUnit.h"
#include "KolvoHinweisUnit.h"
#include "KolvoWandlerUnit.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

namespace {

constexpr const char* kUsage =
    "Aufruf: kolvo-wandeln [--ohne-umlaute] [--hinweise] IMPORTDATEI EXPORTDATEI\n"
    "\n"
    "Wandelt die Kursdatei des Stundenplanprogramms (IMPORTDATEI) in die\n"
    "Kursdatei für ASD-PC (EXPORTDATEI). Eine vorhandene EXPORTDATEI wird erst\n"
    "ersetzt, wenn die neue vollständig geschrieben ist. Ein Bindestrich (-)\n"
    "steht als IMPORTDATEI für die Standardeingabe und als EXPORTDATEI für die\n"
    "Standardausgabe (auch nach --).\n"
    "\n"
    "  --ohne-umlaute  die Umlaute nicht vom Mac-Zeichensatz in den\n"
    "                  Windows-Zeichensatz wandeln (für MacQuirma4)\n"
    "  --hinweise      auf der Standardfehlerausgabe zeigen, wo die Kursdatei\n"
    "                  anders ist als die IMPORTDATEI (gekürzte Werte, keine\n"
    "                  Zahl, fehlende Wochenstunden, fehlendes Fach oder fehlender\n"
    "                  Lehrer, die gekürzte Klasse eines Kurses aus mehreren\n"
    "                  Zeilen, Anführungszeichen und Semikolons in Werten), je\n"
    "                  Zeile mit der Zeile der IMPORTDATEI, dem Kurs und der Spalte\n"
    "  -h, --help, /?  diese Hilfe zeigen\n"
    "  --version       die Version zeigen\n"
    "  --              alles Folgende sind Dateinamen\n"
    "\n"
    "Rückgabewert: 0 gewandelt und gesichert (auch mit einer Warnung),\n"
    "1 Datei-Fehler, 2 falscher Aufruf, 3 die Standardfehlerausgabe ist die\n"
    "IMPORTDATEI oder lässt sich nicht von ihr unterscheiden: Dann wird nichts\n"
    "geschrieben, weder eine Meldung noch die EXPORTDATEI.\n";

// The exit code of a call whose standard error is the import file, or may
// be: nothing was written, neither there nor the export.
constexpr int kErrorIsImport = 3;

#ifdef _WIN32
// The arguments as UTF-8, as the program names files everywhere.
std::vector<std::string> Arguments(int, char*[]) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) throw std::runtime_error("Die Befehlszeile kann nicht gelesen werden");
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, argument.data(), length, nullptr, nullptr);
    argument.pop_back();  // the terminating zero
    arguments.push_back(argument);
  }
  LocalFree(argv);
  return arguments;
}
#else
std::vector<std::string> Arguments(int argc, char* argv[]) {
  return std::vector<std::string>(argv + 1, argv + argc);
}
#endif

// What a program says must reach its reader: when standard output cannot take
// the help or the version, that is an error of its own, told on standard
// error, as every careful command-line program does.
int Answer(const std::string& text) {
  if (WriteOut(text)) return 0;
  WriteErr("kolvo-wandeln: Die Ausgabe kann nicht geschrieben werden.\n");
  return 1;
}

// One line on standard error for each hint: the import's line, the course's
// key and the column, in German.
void PrintHint(std::int64_t zeile, std::string_view schluessel, const THinweis& hinweis) {
  WriteErr(HinweisMitOrt(zeile, schluessel, hinweis) + "\n");
}

int Convert(const std::string& importDatei, const std::string& exportDatei, bool umlaute,
            bool hinweise) {
  const TErgebnis ergebnis =
      DateiStromWandeln(importDatei, exportDatei, umlaute, TBuffer::kBlockSize,
                        hinweise ? HinweisEmpfaenger(PrintHint) : HinweisEmpfaenger());
  // The save happened: a warning of it is no failure.
  if (!ergebnis.Warnung.empty()) WriteErr("Warnung: " + WithFullStop(ergebnis.Warnung) + "\n");
  // An export on standard output is all that goes there.
  if (exportDatei == kStandardName) return 0;
  const std::int64_t count = ergebnis.Kurse;
  // Where the file really is, after every link and "..".
  const std::string saved = Printable(RealPath(exportDatei));
  if (WriteOut(std::to_string(count) + (count == 1 ? " Kurs" : " Kurse") +
               " gewandelt und gesichert in " + saved + "\n"))
    return 0;
  // The save happened whether or not the line tells of it.
  WriteErr("Warnung: Die Exportdatei " + saved +
           " ist vollständig gesichert, doch die Meldung darüber kann nicht auf die "
           "Standardausgabe geschrieben werden.\n");
  return 0;
}

int WrongArguments(const std::string& why) {
  WriteErr("kolvo-wandeln: " + why + "\n\n" + kUsage);
  return 2;
}

// What the arguments ask for: the first of help, version or a wrong
// argument that they hold, or else the conversion; and the names they give.
struct Call {
  enum class Action { kConvert, kHelp, kVersion, kWrong };
  Action action = Action::kConvert;
  std::string why;  // of kWrong
  bool umlaute = true;
  bool hinweise = false;
  std::vector<std::string> names;
};

// The arguments taken apart to their end, also past what decides the call,
// so that a wrong call still knows its import.
Call TakeApart(const std::vector<std::string>& arguments) {
  Call call;
  const auto decide = [&call](Call::Action action, std::string why = {}) {
    if (call.action != Call::Action::kConvert) return;
    call.action = action;
    call.why = std::move(why);
  };
  bool onlyNames = false;
  for (const std::string& argument : arguments) {
    // "/?" is how Windows programs are asked for help; as a name it would be
    // a one-letter file in the root folder, which `--` still reaches.
    if (!onlyNames && (argument == "--help" || argument == "-h" || argument == "/?")) {
      decide(Call::Action::kHelp);
    } else if (!onlyNames && argument == "--version") {
      decide(Call::Action::kVersion);
    } else if (!onlyNames && argument == "--ohne-umlaute") {
      call.umlaute = false;
    } else if (!onlyNames && argument == "--hinweise") {
      call.hinweise = true;
    } else if (!onlyNames && argument == "--") {
      onlyNames = true;
    } else if (!onlyNames && argument.size() > 1 && argument[0] == '-') {
      decide(Call::Action::kWrong, "unbekannte Option " + argument);
    } else {
      if (argument.empty()) decide(Call::Action::kWrong, "leerer Dateiname");
      if (call.names.size() == 2) decide(Call::Action::kWrong, "zu viele Dateinamen");
      call.names.push_back(argument);
    }
  }
  if (call.names.size() < 2)
    decide(Call::Action::kWrong,
           call.names.empty() ? "Import- und Exportdatei fehlen" : "Exportdatei fehlt");
  return call;
}

// Whether standard error is the import file, as after `2>> kurse.txt`, or
// cannot be told from it: then nothing may be written there, whatever else
// the call asks for, since a message or a hint would grow the import.
bool StandardErrorMayBeImport(const Call& call) {
  if (call.names.empty() || call.names.front().empty()) return false;
  const std::string& importDatei = call.names.front();
  const GivenFile import = importDatei == kStandardName
                               ? GivenFile(GivenFile::Stream::kStandardInput)
                               : GivenFile(importDatei);
  return SystemFiles().SameFile(import, GivenFile(GivenFile::Stream::kStandardError)) !=
         Sameness::kTwoFiles;
}

// The converter's work, from its arguments to its exit code.
int Run(const std::vector<std::string>& arguments) {
  const Call call = TakeApart(arguments);
  if (StandardErrorMayBeImport(call)) return kErrorIsImport;
  switch (call.action) {
    case Call::Action::kHelp:
      return Answer(kUsage);
    case Call::Action::kVersion:
      return Answer("kolvo-wandeln " KOLVO_VERSION "\n");
    case Call::Action::kWrong:
      return WrongArguments(call.why);
    case Call::Action::kConvert:
      break;
  }
  return Convert(call.names[0], call.names[1], call.umlaute, call.hinweise);
}

}  // namespace

int main(int argc, char* argv[]) {
  HandleSignals();
  // Every way out with exit code 1 says why: a failure of the conversion as
  // much as one in taking the arguments apart.
  try {
    return Run(Arguments(argc, argv));
  } catch (const std::exception& error) {
    WriteErr(WithFullStop(UserMessage(error)) + "\n");
  } catch (...) {
    WriteErr("kolvo-wandeln: Unerwarteter Fehler.\n");
  }
  return 1;
}
