// Every entry point of drive C: against the rule of the held erase
// (run_files.h), as held_erase_test.cpp checks every service: with an erase
// held, each entry point is called once, starts the service it is listed
// with (or none), and the erased entry is either still on the host (kept)
// or gone (carried out). A service is called with a fault injected, so that
// it stops right after its start, where the rule acts. The list is checked
// against what the headers of the drive that the layers above include
// declare, so that an entry point added there without its line here fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/erase_hold.h"
#include "platform/dos/identity.h"
#include "platform/dos/refusals.h"
#include "platform/dos/run_files.h"
#include "platform/testing/seams.h"
#include "tests/support/names_temp.h"

using namespace platform;

namespace {

struct Setting {
  NamesTempDir& d;
  std::uint16_t handle;  // open for reading and writing on OTHER.TXT
  bool closed = false;
  std::string Dos(const char* rel) const { return d.dos(rel); }
};

struct EntryCase {
  const char* name;
  // The service it starts, or none.
  std::optional<Service> service;
  // What an entry point that starts no service does with the erase.
  AtStart without;
  void (*call)(Setting&);
};

const EntryCase kCases[] = {
    {"DosCreate",
     Service::Create,
     {},
     [](Setting& s) {
       std::uint16_t h = 0;
       if (DosCreate(s.Dos("NEW.TXT").c_str(), 0, h) == 0) {
         DosAbandon(h);
         DosClose(h);
       }
     }},
    {"DosOpen",
     Service::Open,
     {},
     [](Setting& s) {
       std::uint16_t h = 0;
       if (DosOpen(s.Dos("OTHER.TXT").c_str(), 0, h) == 0) DosClose(h);
     }},
    {"DosClose",
     Service::Close,
     {},
     [](Setting& s) {
       DosClose(s.handle);
       s.closed = true;
     }},
    {"DosRead",
     Service::Read,
     {},
     [](Setting& s) {
       char c;
       std::uint32_t got;
       DosRead(s.handle, &c, 1, got);
     }},
    {"DosWrite",
     Service::Write,
     {},
     [](Setting& s) {
       std::uint32_t written;
       DosWrite(s.handle, "y", 1, written);
     }},
    {"DosSeek",
     Service::Seek,
     {},
     [](Setting& s) {
       std::uint64_t pos;
       DosSeek(s.handle, 1, 0, pos);
     }},
    {"DosIoctlStatus",
     Service::Ioctl,
     {},
     [](Setting& s) {
       std::uint8_t status;
       DosIoctlStatus(s.handle, false, status);
     }},
    {"DosAbandon", std::nullopt, AtStart::Keep, [](Setting& s) { DosAbandon(s.handle); }},
    {"DosGetAttr",
     Service::GetAttr,
     {},
     [](Setting& s) {
       std::uint16_t attr;
       DosGetAttr(s.Dos("GONE.TXT").c_str(), attr);
     }},
    {"DosSetAttr",
     Service::SetAttr,
     {},
     [](Setting& s) { DosSetAttr(s.Dos("OTHER.TXT").c_str(), 0x20); }},
    {"DosDelete", Service::Delete, {}, [](Setting& s) { DosDelete(s.Dos("OTHER.TXT").c_str()); }},
    {"DosRemoveDir",
     Service::RemoveDir,
     {},
     [](Setting& s) { DosRemoveDir(s.Dos("SUB").c_str()); }},
    {"DosRename",
     Service::Rename,
     {},
     [](Setting& s) { DosRename(s.Dos("OTHER.TXT").c_str(), s.Dos("GONE.TXT").c_str()); }},
    {"DosKeep", std::nullopt, AtStart::Keep,
     [](Setting& s) { DosKeep(s.Dos("GONE.TXT").c_str()); }},
    {"DosKeptName", std::nullopt, AtStart::Keep,
     [](Setting& s) { DosKeptName(s.Dos("GONE.TXT").c_str()); }},
    {"DosCurrentDrive", std::nullopt, AtStart::Keep, [](Setting&) { DosCurrentDrive(); }},
    {"DosCurrentDir",
     Service::CurrentDir,
     {},
     [](Setting&) {
       std::string dir;
       DosCurrentDir(0, dir);
     }},
    {"DosFindFirst",
     Service::FindFirst,
     {},
     [](Setting& s) {
       FindData fd;
       DosFindFirst(s.Dos("*.*").c_str(), 0, fd);
     }},
    {"DosFindNext",
     Service::FindNext,
     {},
     [](Setting&) {
       FindData fd;
       DosFindNext(fd);
     }},
    {"DosNameOfHostPath",
     Service::HostNames,
     {},
     [](Setting& s) {
       std::string dos;
       DosNameOfHostPath(s.d.host("other.txt"), dos);
     }},
    {"DosHostName",
     Service::HostNames,
     {},
     [](Setting& s) {
       std::string host;
       DosHostName(s.Dos("OTHER.TXT").c_str(), host);
     }},
    {"DosNameForNew",
     Service::HostNames,
     {},
     [](Setting& s) {
       std::string dos;
       DosNameForNew(s.Dos("") + "\\", "new.txt", "", dos);
     }},
    {"DosReplaceRefusal", std::nullopt, AtStart::Keep,
     [](Setting& s) { DosReplaceRefusal(s.handle); }},
    {"ProgramPath", std::nullopt, AtStart::Keep, [](Setting&) { ProgramPath(); }},
    {"IdentifyFile", std::nullopt, AtStart::CarryOut,
     [](Setting& s) { IdentifyFile(s.Dos("OTHER.TXT").c_str()); }},
    {"SameFile", std::nullopt, AtStart::CarryOut,
     [](Setting& s) { SameFile(s.Dos("OTHER.TXT").c_str(), s.Dos("NEW.TXT").c_str()); }},
};

unsigned ServiceCalls() {
  unsigned n = 0;
  for (std::size_t s = 0; s < static_cast<std::size_t>(Service::kCount); ++s)
    n += CallCount(static_cast<Service>(s));
  return n;
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(HeldEraseEntryPointsTest, EachStartsItsServiceAndDoesWhatItsRowSays) {
  for (const EntryCase& c : kCases) {
    SCOPED_TRACE(c.name);
    NamesTempDir d;
    ASSERT_TRUE(d.ok());
    d.put("gone.txt", "old");
    d.put("other.txt", "other");
    d.mkdir("sub");
    ClearFaults();
    Setting s{d, 0, false};
    ASSERT_EQ(DosOpen(d.dos("OTHER.TXT").c_str(), 2, s.handle), 0);
    const ino_t erased = InodeOf(d.host("gone.txt"));
    ASSERT_EQ(DosDelete(d.dos("GONE.TXT").c_str()), 0);
    ASSERT_TRUE(EraseIsHeld());
    ASSERT_EQ(InodeOf(d.host("gone.txt")), erased);

    ClearFaults();
    if (c.service) InjectFault(*c.service, 1, EIO);
    c.call(s);
    if (c.service) {
      EXPECT_EQ(CallCount(*c.service), 1u) << "the entry point starts another service";
    } else {
      EXPECT_EQ(ServiceCalls(), 0u) << "the entry point starts a service";
    }
    const AtStart rule = c.service ? HeldEraseRule(*c.service) : c.without;
    if (rule == AtStart::Keep) {
      EXPECT_EQ(InodeOf(d.host("gone.txt")), erased) << "the erase was carried out";
    } else {
      EXPECT_EQ(InodeOf(d.host("gone.txt")), 0u) << "the erase was kept";
      EXPECT_FALSE(EraseIsHeld());
    }
    ClearFaults();
    DropHeldErase();
    if (!s.closed) DosClose(s.handle);
  }
}

// The functions a header declares at the top level of its namespace.
std::set<std::string> DeclaredIn(const std::string& header) {
  std::ifstream in(std::string(ZK_SOURCE_DIR) + "/" + header);
  EXPECT_TRUE(in) << header;
  const std::regex decl(R"(^[A-Za-z_][\w:<>]*[ *&]+([A-Za-z_]\w*)\()");
  std::set<std::string> names;
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, decl)) names.insert(m[1]);
  return names;
}

// The headers of platform/dos that the layers above include.
std::set<std::string> HeadersUsedAbove() {
  namespace fs = std::filesystem;
  const std::regex include(R"re(#include "(platform/dos/[\w/]+\.h)")re");
  std::set<std::string> headers;
  for (const char* layer : {"filelib", "conlib", "replacer", "linemover"})
    for (const auto& e :
         fs::recursive_directory_iterator(std::string(ZK_SOURCE_DIR) + "/" + layer)) {
      std::ifstream in(e.path());
      std::smatch m;
      for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, include)) headers.insert(m[1]);
    }
  return headers;
}

TEST(HeldEraseEntryPointsTest, EveryEntryPointOfTheDriveIsListed) {
  const std::set<std::string> headers = HeadersUsedAbove();
  ASSERT_TRUE(headers.count("platform/dos/dos.h"));  // the pattern finds includes
  std::set<std::string> declared;
  for (const std::string& h : headers) declared.merge(DeclaredIn(h));
  ASSERT_TRUE(declared.count("DosCreate"));  // the pattern finds declarations
  std::set<std::string> listed;
  for (const EntryCase& c : kCases) listed.insert(c.name);
  EXPECT_EQ(listed, declared);
}

}  // namespace
