// The run's private names: unique names beside a file's own, and private
// directories: one in each directory where this run puts a new file in the
// place of another, made the first time a commit there needs it, mode 0700
// and held by descriptor for the rest of the run, so that the name a new
// file has before its rename is one no other user can reach, rename or
// replace. They are removed at the end of the run; a kill leaves each one
// empty, or with the file the run was putting in place. (Tests, which look
// at a directory between two services, have each removed again as soon as
// the step that used it is done: service_entry.h.)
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
// stays private (another owner, or a mode that lets others write it). One
// made before is taken after one look shows its name in dir still holds it;
// one that was taken away is made again, under a new name.
PrivateDir* PrivateDirIn(const std::string& dir, const FileKey& dirKey, bool make = true);

// The end of a step that named or dropped a new file. In the programs the
// private directories stay for the run (PrivateDirsLastTheRun); where they
// do not, each goes now, once nothing is left in it.
void TidyPrivateDirs();

// The end of the run, once its new files are dropped: each private
// directory goes, where nothing is left in it.
void RemovePrivateDirs();

}  // namespace platform
