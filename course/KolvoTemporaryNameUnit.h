#pragma once

#include <cstdint>
#include <string>

// The name of the temporary file that a save writes beside its target until
// the new file is complete: ".<target>.kolvo-" and eight letters or digits
// drawn from `random`, so that it says whose it is and is hidden where a
// leading dot hides a file. A target name near the length limit of a name
// (255) gets the short form ".kolvo-" and the eight.
std::string TemporaryName(const std::string& target, std::uint64_t random);

// Whether `name` is one that TemporaryName() gives: a leftover of a save,
// when no running save holds it.
bool IsTemporaryName(const std::string& name);
