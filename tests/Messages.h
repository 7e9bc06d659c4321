#pragma once

#include <string>

// The messages of the file errors, and the system's causes in them.

inline const std::string kNichtGefunden = "Das System kann die angegebene Datei nicht finden";
inline const std::string kVerweigert = "Zugriff verweigert";
inline const std::string kInGebrauch = "Die Datei wird von einem anderen Programm verwendet";
#ifdef _WIN32
// Windows denies access to a folder opened as a file.
inline const std::string kOrdnerLesen = kVerweigert;
inline const std::string kOrdnerErstellen = kVerweigert;
#else
inline const std::string kOrdnerLesen = "Der Name bezeichnet einen Ordner";
inline const std::string kOrdnerErstellen = kOrdnerLesen;
#endif
inline const std::string kOrdnerFehlt = "Das System kann den angegebenen Pfad nicht finden";

inline std::string OpenMessage(const std::string& path, const std::string& cause) {
  return "Datei " + path + " kann nicht geöffnet werden. " + cause;
}

inline std::string CreateMessage(const std::string& path, const std::string& cause) {
  return "Datei \"" + path + "\" kann nicht erstellt werden. " + cause;
}
