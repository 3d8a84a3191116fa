// What the layer keeps between calls to spare the host: directories found
// before, and where the handles it opened stand. Both must follow the host
// whatever happens there meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/faults.h"
#include "platform/host_names.h"
#include "platform/name_table.h"
#include "platform/names_temp.h"

using namespace platform;

namespace {

class LookupCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFaults();
    ASSERT_TRUE(d.ok());
  }
  void TearDown() override { ClearFaults(); }

  // Resolves name for lookup; the host path, or "" with code set.
  std::string PathOf(const std::string& name) {
    HostName h;
    code = ResolveName(name.c_str(), ResolveFor::Lookup, h);
    return code ? std::string() : h.path;
  }

  NamesTempDir d;
  std::uint8_t code = 0;
};

TEST_F(LookupCacheTest, AFoundDirectoryFollowsTheHostWhenItIsRenamedOrMadeAgain) {
  d.mkdir("Data");
  d.put("Data/a.txt");
  // Upper-cased as the programs spell names: every component is found by folding.
  const std::string name = FoldName(d.dos("Data\\a.txt"));
  EXPECT_EQ(PathOf(name), d.host("Data/a.txt"));
  // Found once, the directory costs no second lookup.
  const unsigned lookups = DirectoryLookups();
  EXPECT_EQ(PathOf(name), d.host("Data/a.txt"));
  EXPECT_EQ(PathOf(FoldName(d.dos("Data\\b.txt"))), "");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(DirectoryLookups(), lookups);

  // Renamed away by another program: the name is looked up again and is gone.
  ASSERT_EQ(::rename(d.host("Data").c_str(), d.host("Old").c_str()), 0);
  EXPECT_EQ(PathOf(name), "");
  EXPECT_EQ(code, 3);

  // Made again, spelled otherwise: the new directory is the one found.
  d.mkdir("data");
  d.put("data/A.TXT");
  EXPECT_EQ(PathOf(name), d.host("data/A.TXT"));

  // Replaced by another directory under the same host name, with other files.
  ASSERT_EQ(::rename(d.host("data").c_str(), d.host("Older").c_str()), 0);
  d.mkdir("data");
  d.put("data/b.txt");
  EXPECT_EQ(PathOf(name), "");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(PathOf(FoldName(d.dos("Data\\b.txt"))), d.host("data/b.txt"));

  // A file where the directory was: no such path.
  ASSERT_EQ(::unlink(d.host("data/b.txt").c_str()), 0);
  ASSERT_EQ(::rmdir(d.host("data").c_str()), 0);
  d.put("data");
  EXPECT_EQ(PathOf(name), "");
  EXPECT_EQ(code, 3);
}

// Where the handle stands as the host knows it.
std::uint64_t HostPosition(std::uint16_t h) {
  return static_cast<std::uint64_t>(::lseek(h, 0, SEEK_CUR));
}

TEST_F(LookupCacheTest, HandlePositionsAgreeWithTheHost) {
  std::uint16_t h = 0;
  ASSERT_EQ(DosCreate(d.dos("pos.dat").c_str(), 0x20, h), 0);
  std::uint32_t done = 0;
  ASSERT_EQ(DosWrite(h, "0123456789", 10, done), 0);
  std::uint64_t pos = 99;
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 10u);
  EXPECT_EQ(HostPosition(h), 10u);

  struct Step {
    std::uint8_t whence;
    std::int64_t offset;
    std::uint64_t want;
  } steps[] = {{0, 3, 3}, {1, 0, 3}, {0, 3, 3}, {1, 4, 7}, {2, -2, 8}, {2, 5, 15}, {0, 0, 0}};
  for (const Step& s : steps) {
    ASSERT_EQ(DosSeek(h, s.whence, s.offset, pos), 0);
    EXPECT_EQ(pos, s.want);
    EXPECT_EQ(HostPosition(h), s.want);
  }
  // A refused move leaves the handle where it was.
  EXPECT_NE(DosSeek(h, 1, -5, pos), 0);
  EXPECT_EQ(HostPosition(h), 0u);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 0u);

  // Reads move it by what they got, to the end and not beyond.
  char buf[32];
  ASSERT_EQ(DosRead(h, buf, 4, done), 0);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 4u);
  ASSERT_EQ(DosRead(h, buf, 32, done), 0);
  EXPECT_EQ(done, 6u);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 10u);
  EXPECT_EQ(HostPosition(h), 10u);

  // A failure the seam makes moves nothing; a short write moves by what went.
  InjectFault(Service::Read, 1, EIO);
  ASSERT_EQ(DosSeek(h, 0, 2, pos), 0);
  EXPECT_NE(DosRead(h, buf, 4, done), 0);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 2u);
  InjectShortWrite(1, 3);
  ASSERT_EQ(DosWrite(h, "abcdef", 6, done), 0);
  EXPECT_EQ(done, 3u);
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(HostPosition(h), 5u);
  ASSERT_EQ(DosClose(h), 0);

  // A handle number used again starts from nothing known.
  std::uint16_t again = 0;
  ASSERT_EQ(DosOpen(d.dos("pos.dat").c_str(), 2, again), 0);
  ASSERT_EQ(DosSeek(again, 1, 0, pos), 0);
  EXPECT_EQ(pos, 0u);
  ASSERT_EQ(DosRead(again, buf, 10, done), 0);
  EXPECT_EQ(std::string(buf, done), "01abc56789");
  DosClose(again);
}

}  // namespace
