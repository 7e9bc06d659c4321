#pragma once

#include <optional>
#include <string>

// How a file system names its files, as far as deciding whether two names
// are one file needs it.

// Whether the file system that holds `path` keeps numbers of its own for its
// files, as a local disk does: there two names with two numbers are two
// files. A FUSE driver (a USB stick, a share, a view of another folder) or a
// network file system numbers names or mounts, not files, so its numbers can
// show one file, never two. Nothing where the system does not say.
std::optional<bool> KeepsOwnNumbers(const std::string& path);

// The spelling under which `folder` lists the entry that `name` leads to:
// `name` itself where the folder lists it so; else the one listed name that
// differs from it only in capitals, in any alphabet, as a file system that
// ignores case takes it. Nothing where the folder cannot be listed, or no
// listed name or more than one matches.
std::optional<std::string> ListedSpelling(const std::string& folder, const std::string& name);
