#pragma once

#include <string>

#include "KolvoFileUnit.h"

// Names are UTF-8 inside the program and UTF-16 at the system's calls. A name
// that is no valid UTF-8 is an invalid name (ERROR_INVALID_NAME), not one
// with stand-in characters.
FileResult Wide(const std::string& text, std::wstring& wide);
std::string Utf8(const std::wstring& wide);

// The full path as Windows itself makes it: "." and ".." resolved, trailing
// dots and blanks of a name dropped, as Windows drops them when it opens it.
FileResult FullName(const std::wstring& wide, std::wstring& full);

// The name of a file for the system's calls: the full path in the form that
// lifts the limit of 260 characters (\\?\C:\... or \\?\UNC\server\share\...).
// Refuses with an error code of the program's own what is no file: a Windows
// device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$,
// CONOUT$, in any case, with or without an extension, and the device paths
// \\.\...), which Windows would take for the device; and a name with a colon
// past its drive, which Windows would take for a hidden stream of a file
// (export.txt:strom), with kColon.
FileResult SystemName(const std::string& path, std::wstring& name);

// Where the last name of `path` begins: after its last separator or its
// drive's colon. A colon at its end belongs to the name, as in "COM1:",
// which Windows reads as the device COM1.
std::size_t LastNameStart(const std::wstring& path);

// Whether the last name of `path` is one of the Windows device names.
bool IsDeviceName(const std::wstring& path);

// FileSystem::NameFits (KolvoFileUnit.h) for the system name `name`: its last
// name against the longest that its folder's file system takes (the volume's
// maximum component length), the whole against the longest path that
// Windows takes (kLongestPath, in the form that SystemName() gives). A
// folder that does not exist or does not answer is left to the save.
inline constexpr int kLongestPath = 32767;
FileResult NameFitsVolume(const std::wstring& name);

// Whether the system name `name` is an existing folder.
bool IsFolder(const std::wstring& name);
