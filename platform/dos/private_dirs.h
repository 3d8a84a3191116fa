// The run's private names: unique names beside a file's own, and private
// directories: one in each directory where this run puts a
// new file in the place of another, mode 0700 and held by descriptor, so that
// the name a new file has before its rename is one no other user can reach,
// rename or replace. Each is removed once it is empty again, and at the end
// of the run; a kill leaves it with the files the run was putting in place.
#pragma once

#include <string>

#include "names/names.h"

namespace platform {

// A name beside base that no one uses yet: its stem, '-', eight random hex
// digits and its extension ("ZORVANE-1f0c93ab.TMP"), so that whoever lists
// the directory sees what it belongs to, and no run ever reuses it.
std::string UniqueLeaf(const std::string& base);

struct PrivateDir {
  FileKey dirKey;
  std::string dir;   // the directory's path, for its name table
  int dirFd = -1;    // the directory it is in, held since it was made
  int fd = -1;       // the private directory itself
  std::string name;  // its name in that directory (".zorvane-1f0c93ab")
  FileKey key;
};

// The run's private directory in dir (whose key is dirKey), made now when
// there is none yet and make is set; nullptr where none can be made or none
// stays private (another owner, or a mode that lets others write it).
PrivateDir* PrivateDirIn(const std::string& dir, const FileKey& dirKey, bool make = true);

// Removes each private directory that nothing is left in.
void RemoveEmptyPrivateDirs();

// The end of the run, once its new files are dropped: each private
// directory goes, where nothing is left in it.
void RemovePrivateDirs();

}  // namespace platform
