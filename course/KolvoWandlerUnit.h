#pragma once

#include <cstdint>
#include <string>

#include "KolvoBufferUnit.h"
#include "KolvoErrorUnit.h"
#include "KolvoStromUnit.h"

// Refuses, with EFCreateError, an export name too long for its folder or for
// the system (FileSystem::NameFits), and one that leads to the import file
// itself (the same name, a link, another name of the file), or a standard
// stream that is the other's file: saving would destroy the file the courses
// came from. Where the system cannot tell, it refuses too (kCannotTellSame).
// Asks `files`, where a test may stand in for the system's.
void PruefeExportDatei(const std::string& importDatei, const std::string& exportDatei,
                       FileSystem& files = SystemFiles());

// What a conversion gave: the number of courses, and the warning of a save
// that happened, yet whose folder could not record it on the disk at once
// (TBuffer::Commit); empty without one.
struct TErgebnis {
  std::int64_t Kurse = 0;
  std::string Warnung;
};

// The three steps without a window: reads `importDatei` (with the umlaut
// translation when `umlaute` is set), converts every course and saves
// `exportDatei`, which replaces an earlier file of that name only when it is
// complete. An export that PruefeExportDatei refuses is refused before
// anything is read. A failure raises the stream's error and leaves any earlier export
// as it was. A smaller `importBlock` lets a test put the import's block
// borders anywhere (TBuffer), and `files` stand in for the system's files.
TErgebnis DateiWandeln(const std::string& importDatei, const std::string& exportDatei, bool umlaute,
                       std::int64_t importBlock = TBuffer::kBlockSize,
                       FileSystem& files = SystemFiles());

// What DateiWandeln does, with the same export and the same safe save, but
// course by course (KurseStroemen), holding one course at a time, and the
// courses' hints to `hinweise` where it is given. Either name
// may be kStandardName; standard output is written in place. An export that
// names the import file itself is refused, as by PruefeExportDatei.
TErgebnis DateiStromWandeln(const std::string& importDatei, const std::string& exportDatei,
                            bool umlaute, std::int64_t importBlock = TBuffer::kBlockSize,
                            const HinweisEmpfaenger& hinweise = nullptr,
                            FileSystem& files = SystemFiles());
