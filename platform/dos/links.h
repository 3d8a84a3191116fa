// Which symbolic links this layer follows, and where a chain of them ends.
// A write, and the commit that replaces a file, follow only links of this
// user or of the directory's owner; a read follows every link but, in a
// sticky directory that anyone may write, such a foreign one.
#pragma once

#include <string>

namespace platform {

enum class LinkRule : unsigned char {
  Write,  // a link of this user's or of its directory's owner's, anywhere
  Read,   // the same in a sticky, world-writable directory; any link elsewhere
};

// The end of a chain of links: the first entry that is no link (it may be
// anything), or a link of /proc that stands for an open file (its target is
// no path, and only the host can open what it stands for).
struct LinkEnd {
  std::string dir, leaf, path;  // the entry, its directory and its name there
  bool proc = false;            // the /proc link the chain stopped at
};

// Follows the links from the entry at path (in directory dir) as rule lets
// it. 0 with end set (the entry itself when it is no link), EACCES for a
// link the rule does not follow, ENOENT for a chain that leads to nothing,
// ELOOP for one too long, or the errno of a call that failed.
int FollowLinks(const std::string& dir, const std::string& path, LinkRule rule, LinkEnd& end);

}  // namespace platform
