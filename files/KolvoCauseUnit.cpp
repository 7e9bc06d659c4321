/*
 * Builds the German words for a failure from its cause, a number and the file's name. CauseText
 * tries the special wordings first, those that name a forbidden character or count bytes, and then
 * falls back on a table indexed by the cause's value. That lookup depends on the table having one
 * row for each cause in enum order, which is checked while compiling. Nothing here keeps state
 * between calls.
 */
#include "KolvoCauseUnit.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The last name of a path.
std::string_view LastName(std::string_view path) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\";
#else
  constexpr std::string_view kSeparators = "/";  // a backslash is a character of a name
#endif
  // For "kurse/a.txt" the slash is at 5 and the rest from 6 on is "a.txt". A path without a
  // separator is a name as a whole, and one that ends in a separator gives an empty name.
  const std::size_t slash = path.find_last_of(kSeparators);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

#ifndef _WIN32
// Whether `text` holds a character beyond ASCII.
bool BeyondAscii(std::string_view text) {
  // Each byte of a UTF-8 character beyond ASCII has its top bit set, and no ASCII byte has. The
  // mask works whether char is signed or not.
  return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}
#endif

}  // namespace

// Goes through the last name byte by byte and stops at the first hit, so "a?b*" reports only the
// question mark. An empty name gives an empty result.
std::string ForbiddenCharacter(std::string_view path) {
  for (const char c : LastName(path)) {
    // Where char is signed, a byte such as 0xC3 would be -61 and pass for a control character in
    // the comparison below; as unsigned it is 195.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      char number[16];
      // A tab, byte 9, becomes "U+0009". Since the byte is below 0x20, the text is six characters
      // and fits the buffer with its end mark.
      std::snprintf(number, sizeof number, "U+%04X", byte);
      return std::string("das Steuerzeichen ") + number;
    }
    // The slash is not in this set because LastName has already cut at it. The backslash can be
    // found only where it is no separator, so not on Windows.
    if (std::string_view("\"*:<>?|\\").find(c) != std::string_view::npos)
      return std::string("das Zeichen \u201E") + c + "\u201C";
  }
  return std::string();
}

namespace {

// A cause and its German words. Where a cause carries a number, {} stands for
// it: the system's code (kUnknown), the seconds (kPipeSilent).
struct Words {
  Cause cause;
  // A view of a string literal, which lasts as long as the program, so rows own nothing.
  std::string_view words;
};

// Every cause's words, in the order of the causes.
constexpr Words kWords[] = {
    {Cause::kUnknown, "Das System meldet einen unbekannten Fehler (Nummer {})"},
    {Cause::kFileNotFound, "Das System kann die angegebene Datei nicht finden"},
    {Cause::kPathNotFound, "Das System kann den angegebenen Pfad nicht finden"},
    {Cause::kAccessDenied, "Zugriff verweigert"},
    {Cause::kInUse, "Die Datei wird von einem anderen Programm verwendet"},
    {Cause::kIsFolder, "Das ist ein Ordner, keine Datei"},
    {Cause::kDiskFull, "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden"},
    {Cause::kQuotaExceeded, "Das Speicherkontingent auf dem Datenträger ist erschöpft"},
    {Cause::kTooLarge, "Die Datei ist zu groß"},
    {Cause::kReadOnly, "Der Datenträger ist schreibgeschützt"},
    {Cause::kNameTooLong, "Der Dateiname ist zu lang"},
    {Cause::kInvalidName,
     "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch"},
    {Cause::kBadCharacters, "Der Dateiname enthält Zeichen, die das Dateisystem nicht kennt"},
    {Cause::kTooManyLinks, "Zu viele symbolische Verknüpfungen"},
    {Cause::kIoError, "Ein-/Ausgabefehler auf dem Datenträger"},
    {Cause::kTooManyOpen,
     "Das System kann die Datei nicht öffnen, da zu viele Dateien geöffnet sind"},
    {Cause::kNoMemory, "Nicht genügend Arbeitsspeicher verfügbar"},
    {Cause::kNotReady, "Das Gerät oder die Pipe ist nicht bereit"},
    {Cause::kDeviceNotReady, "Das Gerät ist nicht bereit"},
    {Cause::kNoDevice, "Das Gerät ist nicht vorhanden"},
    {Cause::kOtherDrive, "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden"},
    {Cause::kSystemBusy, "Die Datei wird vom System verwendet"},
    {Cause::kRunningProgram, "Die Datei ist ein laufendes Programm"},
    {Cause::kNotOpen, "Der Datenstrom ist nicht geöffnet"},
    {Cause::kPipeEnded, "Die Pipe wurde beendet"},
    {Cause::kSequentialOnly, "Die Datei kann nur der Reihe nach gelesen werden"},
    {Cause::kInterrupted, "Der Vorgang wurde unterbrochen"},
    {Cause::kExists, "Die Datei ist bereits vorhanden"},
    {Cause::kFolderNotEmpty, "Der Ordner ist nicht leer"},
    {Cause::kTooManyHardLinks, "Zu viele Verknüpfungen zu der Datei"},
    {Cause::kNotPossible, "Der Vorgang ist für diese Datei nicht möglich"},
    {Cause::kNotSupported, "Der Vorgang wird vom Dateisystem nicht unterstützt"},
    {Cause::kNoLock, "Die Datei kann nicht gesperrt werden"},
    {Cause::kNoMedium, "Im Laufwerk ist kein Datenträger"},
    {Cause::kUnknownMedium, "Der Datenträger hat ein unbekanntes Format"},
    {Cause::kCorrupt, "Die Daten auf dem Datenträger sind beschädigt"},
    {Cause::kStaleNetwork, "Die Datei auf dem Netzlaufwerk ist nicht mehr gültig"},
    {Cause::kNetworkTimeout, "Das Netzlaufwerk antwortet nicht"},
    {Cause::kNetworkLost, "Die Verbindung zum Netzlaufwerk ist unterbrochen"},
    {Cause::kCancelled, "Der Vorgang wurde abgebrochen"},
    {Cause::kNoKey, "Der Schlüssel der verschlüsselten Datei fehlt"},
    {Cause::kCannotReplace, "Die Datei kann nicht ersetzt werden"},
    {Cause::kInvalidFolderName, "Der Verzeichnisname ist ungültig"},
    {Cause::kCannotCreate, "Die Datei kann nicht erstellt werden"},
    {Cause::kVirus, "Die Datei enthält einen Virus und wurde gesperrt"},
    {Cause::kNotAFile, "Der Name bezeichnet keine gewöhnliche Datei"},
    {Cause::kDevice, "Der Name bezeichnet ein Gerät, keine Datei"},
    {Cause::kSameFile, "Die Exportdatei wäre die Importdatei selbst"},
    {Cause::kStandardInputIsExport,
     "Die Standardeingabe ist diese Datei: Die Exportdatei wäre die Importdatei selbst"},
    {Cause::kStandardOutputIsImport,
     "Die Standardausgabe ist die Importdatei: Die Exportdatei wäre die Importdatei selbst"},
    {Cause::kStandardStreamsSame,
     "Standardeingabe und Standardausgabe sind dieselbe Datei: Die Exportdatei wäre die "
     "Importdatei selbst"},
    {Cause::kChanged, "Die Datei wurde während des Lesens verändert"},
    {Cause::kNoWriter, "Die Datei ist eine Pipe, in die kein Programm schreibt"},
    {Cause::kPipeSilent,
     "Das Programm, das in die Pipe schreibt, sendet seit {} Sekunden nichts mehr"},
    {Cause::kColon, "Ein Dateiname enthält keinen Doppelpunkt, außer nach dem Laufwerksbuchstaben"},
    {Cause::kForbiddenCharacter, "Dieser Datenträger lässt den Dateinamen nicht zu"},
    {Cause::kMountPoint,
     "An dieser Stelle ist ein anderes Dateisystem eingehängt; keine Datei kann an ihre Stelle "
     "treten"},
    {Cause::kReadOnlyFile, "Die Datei ist schreibgeschützt"},
    {Cause::kCannotTellSame,
     "Ob die Exportdatei die Importdatei selbst wäre, lässt sich hier nicht feststellen; bitte "
     "einen anderen Namen oder Ordner wählen"},
    {Cause::kNameOverLimit, "Der Dateiname ist zu lang: höchstens {} Zeichen"},
    {Cause::kPathOverLimit, "Der Pfad ist zu lang: höchstens {} Zeichen"},
};

// The words of a cause that lies in the file's name, where the name holds the
// character to blame ({} stands for it); otherwise kWords have the say.
constexpr Words kNameWords[] = {
    {Cause::kInvalidName, "Der Dateiname enthält {}, das in keinem Dateinamen stehen darf"},
    {Cause::kForbiddenCharacter,
     "Der Dateiname enthält {}, das dieser Datenträger in keinem Dateinamen zulässt"},
};

// Counts up from kUnknown alongside the rows and must arrive exactly at kEnd. Without the row for
// kPathNotFound (3), the third row would be kAccessDenied (4) and the loop would return false; a
// cause added at the end of the enum without a row fails the last comparison.
constexpr bool EveryCauseInOrder() {
  int next = static_cast<int>(Cause::kUnknown);
  for (const Words& row : kWords) {
    if (static_cast<int>(row.cause) != next++) return false;
  }
  return next == static_cast<int>(Cause::kEnd);
}
// CauseText picks a row by position without searching, so a missing or swapped row would give
// wrong words or read past the table. This stops the build instead.
static_assert(EveryCauseInOrder(), "the words of every cause, in the order of the causes");

// `words` with its {} filled by `filling`.
std::string Filled(std::string_view words, const std::string& filling) {
  std::string text(words);
  const std::size_t at = text.find("{}");
  // Replaces the first {} only: "höchstens {} Zeichen" with 255 becomes "höchstens 255 Zeichen".
  // Words without {} come back unchanged, which lets callers pass a number for causes that show
  // none.
  if (at != std::string::npos) text.replace(at, 2, filling);
  return text;
}

}  // namespace

std::string CauseText(Cause cause, int code, std::string_view name) {
  // A value outside the enum's range, including the 0 of a FileResult without a cause, would index
  // outside kWords below. It is treated as kUnknown and keeps its `code`.
  if (cause < Cause::kUnknown || cause >= Cause::kEnd) cause = Cause::kUnknown;
  for (const Words& row : kNameWords) {
    if (row.cause != cause) continue;
    // With no name given, or none of these characters in it, the loop ends without a result and
    // the cause gets its general words from kWords.
    if (const std::string character = ForbiddenCharacter(name); !character.empty())
      return Filled(row.words, character);
  }
#ifndef _WIN32
  // The system counts the bytes of a name, and a character beyond ASCII takes
  // two or more of them.
  if (cause == Cause::kNameOverLimit && BeyondAscii(LastName(name)))
    return Filled("Der Dateiname ist zu lang: höchstens {} Bytes, ein Umlaut belegt zwei",
                  std::to_string(code));
#endif
  // Must come before the table lookup, whose words for kUnknown would otherwise show the number 0
  // as if the system had reported it.
  if (cause == Cause::kUnknown && code == 0)
    return "Das System meldet einen Fehler, ohne seinen Grund zu nennen";
  // The causes start at 1 and the rows at 0, hence the subtraction: kAccessDenied is 4 and takes
  // row 3, the fourth.
  const std::string_view words =
      kWords[static_cast<std::size_t>(cause) - static_cast<std::size_t>(Cause::kUnknown)].words;
  // This cause's number is the fixed waiting time, not `code`, so the message says 5 seconds
  // whatever the caller passed.
  if (cause == Cause::kPipeSilent) return Filled(words, std::to_string(kPipeSilenceSeconds));
  return Filled(words, std::to_string(code));
}
