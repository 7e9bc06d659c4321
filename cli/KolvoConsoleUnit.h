#pragma once

#include <string_view>

// What kolvo-wandeln says, UTF-8, to its standard output or standard error.
// On a Windows console it is shown through the console's own wide
// characters, whatever the console's code page, which the program leaves as
// it found it; redirected to a file or a pipe, on every system, it goes out
// as the UTF-8 bytes it is. Whether all of `text` was taken: a full disk or a
// closed output may refuse it.
bool WriteOut(std::string_view text);
bool WriteErr(std::string_view text);
