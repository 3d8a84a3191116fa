// The held erase against its table (kHeldEraseAtStart): each service's own
// entry point, called with an erase held, keeps it or carries it out as its
// row says. A service added without its call here does not compile.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/erase_hold.h"
#include "platform/dos/run_files.h"
#include "platform/runtime/heap.h"
#include "platform/testing/seams.h"
#include "tests/support/names_temp.h"

using namespace platform;

namespace {

// One call of each service, in the order of Service, that does nothing
// else with a held erase than what the service does as it starts: names
// that do not exist, a handle that is not open, a rename of the erased
// name itself (which DOS answers "not found").
struct ServiceCall {
  Service service;
  const char* name;
  void (*call)(const NamesTempDir& d);
};
constexpr std::uint16_t kNoHandle = 0xFFFF;
const ServiceCall kCalls[] = {
    {Service::Create, "Create",
     [](const NamesTempDir& d) {
       std::uint16_t h = 0;
       ASSERT_EQ(DosCreate(d.dos("NEW.TXT").c_str(), 0, h), 0);
       DosAbandon(h);
       EXPECT_EQ(DosClose(h), 0);
     }},
    {Service::Open, "Open",
     [](const NamesTempDir& d) {
       std::uint16_t h = 0;
       EXPECT_EQ(DosOpen(d.dos("MISSING.TXT").c_str(), 0, h), 2);
     }},
    {Service::Close, "Close", [](const NamesTempDir&) { EXPECT_NE(DosClose(kNoHandle), 0); }},
    {Service::Read, "Read",
     [](const NamesTempDir&) {
       char buf[4];
       std::uint32_t got = 0;
       EXPECT_NE(DosRead(kNoHandle, buf, sizeof buf, got), 0);
     }},
    {Service::Write, "Write",
     [](const NamesTempDir&) {
       std::uint32_t written = 0;
       EXPECT_NE(DosWrite(kNoHandle, "x", 1, written), 0);
     }},
    {Service::Seek, "Seek",
     [](const NamesTempDir&) {
       std::uint64_t pos = 0;
       EXPECT_NE(DosSeek(kNoHandle, 0, 1, pos), 0);
     }},
    {Service::Ioctl, "Ioctl",
     [](const NamesTempDir&) {
       std::uint8_t status = 0;
       EXPECT_NE(DosIoctlStatus(kNoHandle, false, status), 0);
     }},
    {Service::GetAttr, "GetAttr",
     [](const NamesTempDir& d) {
       std::uint16_t attr = 0;
       EXPECT_EQ(DosGetAttr(d.dos("OTHER.TXT").c_str(), attr), 0);
     }},
    {Service::SetAttr, "SetAttr",
     [](const NamesTempDir& d) { EXPECT_EQ(DosSetAttr(d.dos("MISSING.TXT").c_str(), 0x20), 2); }},
    {Service::Delete, "Delete",
     [](const NamesTempDir& d) { EXPECT_EQ(DosDelete(d.dos("MISSING.TXT").c_str()), 2); }},
    {Service::RemoveDir, "RemoveDir",
     [](const NamesTempDir& d) { EXPECT_NE(DosRemoveDir(d.dos("MISSING").c_str()), 0); }},
    {Service::Rename, "Rename",
     [](const NamesTempDir& d) {
       EXPECT_EQ(DosRename(d.dos("ERASED.TXT").c_str(), d.dos("ELSE.TXT").c_str()), 2);
     }},
    {Service::FindFirst, "FindFirst",
     [](const NamesTempDir& d) {
       FindData fd;
       EXPECT_EQ(DosFindFirst(d.dos("*.TXT").c_str(), 0, fd), 0);
     }},
    {Service::FindNext, "FindNext",
     [](const NamesTempDir&) {
       FindData fd;
       EXPECT_NE(DosFindNext(fd), 0);
     }},
    {Service::CurrentDir, "CurrentDir",
     [](const NamesTempDir&) {
       std::string dir;
       EXPECT_EQ(DosCurrentDir(0, dir), 0);
     }},
    {Service::HostNames, "HostNames",
     [](const NamesTempDir& d) {
       std::string host;
       EXPECT_NE(DosHostName(d.dos("MISSING.TXT").c_str(), host), 0);
     }},
    {Service::Alloc, "Alloc", [](const NamesTempDir&) { std::free(HostAlloc(16)); }},
};
static_assert(std::size(kCalls) == static_cast<std::size_t>(Service::kCount),
              "every service has its call here");

TEST(HeldEraseTest, EveryServiceStartsAsItsRowSays) {
  NamesTempDir d;
  ASSERT_TRUE(d.ok());
  ClearFaults();
  for (std::size_t i = 0; i < std::size(kCalls); ++i) {
    const ServiceCall& c = kCalls[i];
    ASSERT_EQ(static_cast<std::size_t>(c.service), i) << "kCalls is in the order of Service";
    const bool keeps = HeldEraseRule(c.service) == AtStart::Keep;
    SCOPED_TRACE(testing::Message() << c.name << (keeps ? " keeps the erase" : " carries it out"));
    d.put("erased.txt");
    d.put("other.txt");
    ASSERT_EQ(DosDelete(d.dos("ERASED.TXT").c_str()), 0);
    ASSERT_TRUE(EraseIsHeld());
    ASSERT_TRUE(d.exists("erased.txt"));
    c.call(d);
    EXPECT_EQ(EraseIsHeld(), keeps);
    EXPECT_EQ(d.exists("erased.txt"), keeps);
    DropHeldErase();
  }
}

}  // namespace
