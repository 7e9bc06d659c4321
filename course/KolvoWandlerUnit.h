#pragma once

#include <cstdint>
#include <string>

// The three steps without a window: reads `importDatei` (with the umlaut
// translation when `umlaute` is set), converts every course and saves
// `exportDatei`, which replaces an earlier file of that name only when it is
// complete. Returns the number of courses; a failure raises the stream's error
// and leaves any earlier export as it was.
std::int64_t DateiWandeln(const std::string& importDatei, const std::string& exportDatei,
                          bool umlaute);

// The name that stands for standard input as the import and for standard
// output as the export.
inline constexpr const char* kStandardName = "-";

// What DateiWandeln does, with the same export and the same safe save, but
// course by course (KurseStroemen), holding one course at a time. Either name
// may be kStandardName; standard output is written in place. An export that
// names the import file itself is read whole first, since its replacement
// cannot be prepared while the import is held.
std::int64_t DateiStromWandeln(const std::string& importDatei, const std::string& exportDatei,
                               bool umlaute);
