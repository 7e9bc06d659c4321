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
