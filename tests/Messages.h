/*
 * Puts German error messages together from a path and a cause. Each function closes its own
 * sentence with a full stop and a space, then appends the cause as given; the constants are such
 * causes and carry no full stop.
 */
#pragma once

#include <string>

// The messages of the file errors, and the system's causes in them.

inline const std::string kNichtGefunden = "Das System kann die angegebene Datei nicht finden";
inline const std::string kVerweigert = "Zugriff verweigert";
inline const std::string kSchreibgeschuetzt = "Die Datei ist schreibgeschützt";
inline const std::string kInGebrauch = "Die Datei wird von einem anderen Programm verwendet";
inline const std::string kOrdner = "Das ist ein Ordner, keine Datei";
inline const std::string kOrdnerFehlt = "Das System kann den angegebenen Pfad nicht finden";

// OpenMessage("a.txt", kVerweigert) gives "Datei a.txt kann nicht geöffnet werden. Zugriff
// verweigert".
inline std::string OpenMessage(const std::string& path, const std::string& cause) {
  return "Datei " + path + " kann nicht geöffnet werden. " + cause;
}

// The one message here that puts the path in quotation marks.
inline std::string CreateMessage(const std::string& path, const std::string& cause) {
  return "Datei \"" + path + "\" kann nicht erstellt werden. " + cause;
}

inline std::string WriteMessage(const std::string& path, const std::string& cause) {
  return "Stream-Schreibfehler beim Schreiben von " + path + ". " + cause;
}

inline std::string ReplaceMessage(const std::string& path, const std::string& cause) {
  return "Die Exportdatei " + path + " kann nicht an ihre Stelle treten. " + cause;
}
