#pragma once

#include <string_view>

#include "KolvoKursUnit.h"

// Ends the fuzz run with `what` when `holds` is false.
void Require(bool holds, const char* what);

// Checks what every export line must be, whatever the course holds: between
// 57 and 76 bytes, ended by ";", and, when no text holds a ";" or a double
// quote, exactly 14 fields with the two product constants last. Converting the
// course again must give the same line and change no text.
void CheckLine(TKurs& kurs);
