#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "KolvoBufferUnit.h"
#include "KolvoHinweisUnit.h"

// Takes the hints of a course as it completes (Hinweise): the line of its
// first record in the import, counted from 1, and its key.
using HinweisEmpfaenger =
    std::function<void(std::int64_t zeile, std::string_view schluessel, const THinweis& hinweis)>;

// Converts the import file course by course: reads `importPuffer` from its
// start (standard input to its end) by the reader's rules and writes the
// export into the freshly created `exportPuffer`, Kopfzeile first, each
// course's line as soon as the next record's key shows that the course is
// complete. The export's bytes are those that reading the whole list,
// converting every course and writing the list give (KurseEinlesen, Wandeln,
// KurseSchreiben), but only the courses on their way are held: memory stays at
// a few batches of courses and one record, whatever the number of courses.
// In a large file the lines are built and written on a thread of their own,
// while the caller's reads the next courses (CourseBatches).
//
// Returns the number of courses. Neither commits nor closes a stream; a failed
// read raises EReadError, a failed write EWriteError, a file that is no text
// EImportError, each as soon as it is met. With `hinweise`, the hints of every
// course go there, on the caller's thread, in the order of the courses.
std::int64_t KurseStroemen(TBuffer& importPuffer, TBuffer& exportPuffer,
                           const HinweisEmpfaenger& hinweise = nullptr);
