#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The name of the temporary file that a save writes beside its target until
// the new file is complete: ".<target>.kolvo-" and eight letters or digits
// drawn from `random`, so that it says whose it is and is hidden where a
// leading dot hides a file. Of a target name too long for that, only as much
// of its front is taken as fits the length limit of a name (255 bytes or
// UTF-16 units), cut between two characters.
std::string TemporaryName(const std::string& target, std::uint64_t random);

// Whether `name` is one that TemporaryName() gives for `target`: the leftover
// of a save of that target, when no running save holds it. Names of other
// targets, and a user's names that merely look alike, are not.
bool IsTemporaryNameOf(const std::string& name, const std::string& target);

// Whether a leftover whose first bytes are `start` (as many as `signature`
// holds, or all it has where it is shorter) begins as a save's file does:
// empty, or with `signature` or a part of it from its start, where the save
// was cut off early. What begins otherwise is a user's file.
bool BeginsAsSaved(std::string_view start, std::string_view signature);

// How long a leftover stays unchanged before a save takes it for abandoned:
// a killed save's, or one that a power cut left. A save under way on another
// computer, whose lock this one may not see (a folder that two computers
// share, where locks often do not reach from one to the other), writes to
// its file far more often, and takes its place within moments. Measured by
// the folder's clock, against the time stamp that its file system gives a
// save's fresh file, since the computers' clocks may not agree.
inline constexpr std::int64_t kAbandonedAfterSeconds = 10 * 60;
