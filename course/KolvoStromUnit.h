#pragma once

#include <cstdint>

#include "KolvoBufferUnit.h"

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
// EImportError, each as soon as it is met.
std::int64_t KurseStroemen(TBuffer& importPuffer, TBuffer& exportPuffer);
