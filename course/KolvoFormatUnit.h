#pragma once

#include <string_view>

// The export file's first line, without line end: the 14 column names, each
// between double quotes, joined by ";". Every export begins with it, which
// also tells a save's leftover from a user's file.
inline constexpr std::string_view Kopfzeile =
    "\"Klasse\";\"TKM\";\"Jahrg\";\"Kursart\";\"WoStd\";\"Fach\";\"Lehrer\";\"SchGes\";"
    "\"SchWeibl\";\"Usprache\";\"Fremde\";\"Bildungsgang\";\"Produktname\";\"Produktversion\"";
static_assert(Kopfzeile.size() == 142);
