#include "KolvoCauseUnit.h"

std::string CauseText(Cause cause, int code) {
  switch (cause) {
    case Cause::kUnknown:
      if (code == 0) return "Das System meldet einen Fehler, ohne seinen Grund zu nennen";
      return "Das System meldet einen unbekannten Fehler (Nummer " + std::to_string(code) + ")";
    case Cause::kFileNotFound:
      return "Das System kann die angegebene Datei nicht finden";
    case Cause::kPathNotFound:
      return "Das System kann den angegebenen Pfad nicht finden";
    case Cause::kAccessDenied:
      return "Zugriff verweigert";
    case Cause::kInUse:
      return "Die Datei wird von einem anderen Programm verwendet";
    case Cause::kIsFolder:
      return "Das ist ein Ordner, keine Datei";
    case Cause::kDiskFull:
      return "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden";
    case Cause::kQuotaExceeded:
      return "Das Speicherkontingent auf dem Datenträger ist erschöpft";
    case Cause::kTooLarge:
      return "Die Datei ist zu groß";
    case Cause::kReadOnly:
      return "Der Datenträger ist schreibgeschützt";
    case Cause::kNameTooLong:
      return "Der Dateiname ist zu lang";
    case Cause::kInvalidName:
      return "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung "
             "ist falsch";
    case Cause::kBadCharacters:
      return "Der Dateiname enthält Zeichen, die das Dateisystem nicht kennt";
    case Cause::kTooManyLinks:
      return "Zu viele symbolische Verknüpfungen";
    case Cause::kIoError:
      return "Ein-/Ausgabefehler auf dem Datenträger";
    case Cause::kTooManyOpen:
      return "Das System kann die Datei nicht öffnen, da zu viele Dateien geöffnet sind";
    case Cause::kNoMemory:
      return "Nicht genügend Arbeitsspeicher verfügbar";
    case Cause::kNotReady:
      return "Das Gerät oder die Pipe ist nicht bereit";
    case Cause::kDeviceNotReady:
      return "Das Gerät ist nicht bereit";
    case Cause::kNoDevice:
      return "Das Gerät ist nicht vorhanden";
    case Cause::kOtherDrive:
      return "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden";
    case Cause::kSystemBusy:
      return "Die Datei wird vom System verwendet";
    case Cause::kRunningProgram:
      return "Die Datei ist ein laufendes Programm";
    case Cause::kNotOpen:
      return "Der Datenstrom ist nicht geöffnet";
    case Cause::kPipeEnded:
      return "Die Pipe wurde beendet";
    case Cause::kSequentialOnly:
      return "Die Datei kann nur der Reihe nach gelesen werden";
    case Cause::kInterrupted:
      return "Der Vorgang wurde unterbrochen";
    case Cause::kExists:
      return "Die Datei ist bereits vorhanden";
    case Cause::kFolderNotEmpty:
      return "Der Ordner ist nicht leer";
    case Cause::kTooManyHardLinks:
      return "Zu viele Verknüpfungen zu der Datei";
    case Cause::kNotPossible:
      return "Der Vorgang ist für diese Datei nicht möglich";
    case Cause::kNotSupported:
      return "Der Vorgang wird vom Dateisystem nicht unterstützt";
    case Cause::kNoLock:
      return "Die Datei kann nicht gesperrt werden";
    case Cause::kNoMedium:
      return "Im Laufwerk ist kein Datenträger";
    case Cause::kUnknownMedium:
      return "Der Datenträger hat ein unbekanntes Format";
    case Cause::kCorrupt:
      return "Die Daten auf dem Datenträger sind beschädigt";
    case Cause::kStaleNetwork:
      return "Die Datei auf dem Netzlaufwerk ist nicht mehr gültig";
    case Cause::kNetworkTimeout:
      return "Das Netzlaufwerk antwortet nicht";
    case Cause::kNetworkLost:
      return "Die Verbindung zum Netzlaufwerk ist unterbrochen";
    case Cause::kCancelled:
      return "Der Vorgang wurde abgebrochen";
    case Cause::kNoKey:
      return "Der Schlüssel der verschlüsselten Datei fehlt";
    case Cause::kCannotReplace:
      return "Die Datei kann nicht ersetzt werden";
    case Cause::kInvalidFolderName:
      return "Der Verzeichnisname ist ungültig";
    case Cause::kCannotCreate:
      return "Die Datei kann nicht erstellt werden";
    case Cause::kVirus:
      return "Die Datei enthält einen Virus und wurde gesperrt";
    case Cause::kNotAFile:
      return "Der Name bezeichnet keine gewöhnliche Datei";
    case Cause::kDevice:
      return "Der Name bezeichnet ein Gerät, keine Datei";
    case Cause::kSameFile:
      return "Die Exportdatei wäre die Importdatei selbst";
    case Cause::kChanged:
      return "Die Datei wurde während des Lesens verändert";
    case Cause::kNoWriter:
      return "Die Datei ist eine Pipe, in die kein Programm schreibt";
    case Cause::kPipeSilent:
      return "Das Programm, das in die Pipe schreibt, sendet seit " +
             std::to_string(kPipeSilenceSeconds) + " Sekunden nichts mehr";
    case Cause::kColon:
      return "Ein Dateiname enthält keinen Doppelpunkt, außer nach dem Laufwerksbuchstaben";
    case Cause::kReadOnlyFile:
      return "Die Datei ist schreibgeschützt";
  }
  return CauseText(Cause::kUnknown, code);
}
