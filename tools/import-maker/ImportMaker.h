#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Made-up timetable exports for the tests, the benchmarks and the scripts,
// all from one recipe, so that every made-up import is built the same way:
// records of ten tab-separated fields as the timetable program writes them,
// with keys 0, 1, 2, ... (or from firstKey on) and CR line ends.
struct ImportRecipe {
  // How many records ...
  std::int64_t records = 0;
  // ... or, when set, records until the import holds at least this many bytes.
  std::int64_t bytes = 0;
  // Key k stands on 1 + k % sameKeyAtMost records in a row: a course taught
  // in several groups. 1: every record has a key of its own.
  int sameKeyAtMost = 1;
  // When false, every record holds the same texts ("2", "$GK$", lehrer, "D",
  // "05a"; an export line of 72 bytes with "Schm"). When true, hours, teachers with Mac
  // Roman umlauts, subjects, markers and classes change from record to record.
  bool varied = false;
  // When set, every record is exactly this long, its course's addition filled
  // with 'x' (for byte positions that a test counts). At least 40.
  int recordBytes = 0;
  // "\r" as the timetable program writes; "\r\n" as an editor re-saves.
  const char* lineEnd = "\r";
  // The first record's key; the next records count on from it.
  std::int64_t firstKey = 0;
  // The teacher of records whose texts stay the same, as the file's bytes
  // ("M\x9Fller" in Mac Roman, "M\xC3\xBCller" in UTF-8).
  const char* lehrer = "Schm";
};

// The import's bytes.
std::string MakeImport(const ImportRecipe& recipe);

// Writes the import to `file`, or into a new file at `path`, a megabyte at a
// time, for imports larger than one wants to hold. False if it could not be
// written.
bool WriteImport(const ImportRecipe& recipe, std::FILE* file);
bool WriteImport(const ImportRecipe& recipe, const std::string& path);
