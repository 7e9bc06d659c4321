#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "KolvoKursUnit.h"

// Ends the fuzz run with `what` when `holds` is false.
void Require(bool holds, const char* what);

// Checks what every export line must be, whatever the course holds: between
// 57 and 76 bytes, ended by ";", and, when no text holds a ";" or a double
// quote, exactly 14 fields with the two product constants last. Converting the
// course again must give the same line and change no text.
void CheckLine(TKurs& kurs);

// What an import file must give, by a model written apart from the reader:
// the file decoded as a whole, then one course for every record whose key
// (its bytes before the first TAB or record end) differs from the key before
// it. `refused` when the file is no text the export can hold.
struct Expected {
  bool refused = false;
  std::int64_t courses = 0;
};
Expected ExpectedCourses(const std::string& bytes, bool umlaute);

// Checks an export file's bytes: Kopfzeile first, then `kurse` lines of 57 to
// 76 bytes, each ended by ";" and CR LF.
void CheckExport(const std::string& bytes, std::int64_t kurse);
