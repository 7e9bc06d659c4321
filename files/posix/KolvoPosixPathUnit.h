#pragma once

#include <sys/stat.h>

#include <string>

#include "KolvoFileUnit.h"

#include "KolvoPosixFdUnit.h"

// Where the export `path` goes: its folder, held open, and its name there,
// which may not exist yet. The path is resolved one name at a time from
// folders held open, as the system would resolve it, but with the rule of
// MayUse() for every link on the way, in a folder of the path as for the last
// name; what is checked is what is used, whatever another program does to the
// names meanwhile. An error code of the system's when it cannot be.
int Resolve(const std::string& path, UniqueFd& folder, std::string& name);

// The rules by which the system itself treats a folder that everyone may
// write to and whose names only their owners may remove, such as /tmp
// (fs.protected_symlinks, protected_fifos, protected_regular): a link there
// is followed, and a pipe or file there is opened by a program that creates
// files, only when it belongs to this user or to the folder's owner. EACCES
// for `entry` of `folder` when it may not be used, else 0.
int MayUse(int folder, const struct stat& entry);

// FileSystem::NameFits (KolvoFileUnit.h): whether the last name of the export
// `path` fits its folder's file system, which counts a name's bytes
// (pathconf's _PC_NAME_MAX); a path as a whole may be of any length, as a
// save resolves it a name at a time.
FileResult ExportNameFits(const std::string& path);

// The path with every link and ".." resolved, as the system resolves them;
// empty when it does not exist.
std::string Real(const std::string& path);

// The path of an existing file through the spellings its folders list,
// where its file system numbers names, not files (a USB stick through FUSE):
// there each spelling has a cache of its own, and one that was not listed
// may still hold the file as it was before it was written. `path` itself
// elsewhere, and where a folder cannot be listed.
std::string ListedPath(const std::string& path);

// FileSystem::SameFile (KolvoFileUnit.h): whether two given files are one
// existing file. The same device and number, or the same real path, is one
// file. On local disks, whose file systems number their files, other numbers
// are two files; elsewhere (FUSE, network shares) the folders and their
// listings decide (SameListedEntry). A standard stream is the file that it
// has open.
Sameness SameGivenFile(const GivenFile& first, const GivenFile& second);

// A temporary name beside `target`, drawn from the system's randomness
// (TemporaryName()).
std::string NewTemporaryName(const std::string& target);

// A duplicate of this process's own descriptor that `path` names
// (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) when it
// is a socket, which cannot be opened by name; -1 with ENXIO otherwise.
int OwnSocket(const std::string& path);
