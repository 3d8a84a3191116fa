// The DOS file services (interrupt 21h) carried out on the host file system.
// Every service returns 0 or a DOS error code (never an errno) and takes
// names in DOS form: zero-terminated, '\' or '/' as separator, optional "C:".
// Sizes and positions are 64-bit. Only this layer calls Linux.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// --- handle services (3Ch-3Fh, 40h, 42h, 44h) ---------------------------------
// What the host needs to know of a file being created, beyond DOS's attribute.
// A created file is private and has no host name while it is written; it is
// seen under its name by this process only, and the old file of that name
// stays as it was until the new one takes its place:
// - a target (the default) takes its name when it is closed whole, in one
//   step over the file (or the link) that stands there; a failed write,
//   DosAbandon, DosDelete or the end of the process leave the old file. A
//   name that stands for no file (a device, a FIFO, an open file that /proc
//   shows, or a link to one) is never replaced: it is opened and written
//   through, or refused (5) where that cannot be done (a socket);
// - a work file takes a name only by DosRename (in one step over a file
//   erased just before, or, where the name erased is a link, over the file
//   it leads to, in that file's directory, the link staying as it was);
//   when that rename fails it is kept under its own name where that is
//   free, else under a unique name beside it; anything else leaves nothing
//   of it.
struct CreateHow {
  bool work = false;
  // The open handle of the file the new one is made from, or -1: its
  // permission bits bound the new file's, and a work file renamed over it
  // is its rewrite, which keeps all its attributes.
  int madeFrom = -1;
};
std::uint8_t DosCreate(const char* name, std::uint8_t attr, std::uint16_t& handle,
                       CreateHow how = {});                                          // 3Ch
std::uint8_t DosOpen(const char* name, std::uint8_t access, std::uint16_t& handle);  // 3Dh
std::uint8_t DosClose(std::uint16_t handle);                                         // 3Eh
// 3Fh: reads up to n bytes; got = 0 at end of file. Short reads are looped.
std::uint8_t DosRead(std::uint16_t handle, void* dst, std::uint32_t n, std::uint32_t& got);
// 40h: writes n bytes; written < n means the disk filled up (caller reports 14).
std::uint8_t DosWrite(std::uint16_t handle, const void* src, std::uint32_t n,
                      std::uint32_t& written);
// 42h: whence 0 start, 1 current, 2 end.
std::uint8_t DosSeek(std::uint16_t handle, std::uint8_t whence, std::int64_t offset,
                     std::uint64_t& newPos);
// 4406h/4407h: status 00h (at end / not ready) or FFh.
std::uint8_t DosIoctlStatus(std::uint16_t handle, bool output, std::uint8_t& status);
// The file being created on handle will not be whole: its close names
// nothing, and the old file of its name stays. No effect on other handles.
void DosAbandon(std::uint16_t handle);

// --- name services (39h.., 41h, 43h, 56h, 19h, 47h) ----------------------------
std::uint8_t DosGetAttr(const char* name, std::uint16_t& attr);  // 4300h
std::uint8_t DosSetAttr(const char* name, std::uint16_t attr);   // 4301h
std::uint8_t DosDelete(const char* name);                        // 41h
std::uint8_t DosRemoveDir(const char* name);                     // 3Ah
std::uint8_t DosRename(const char* from, const char* to);        // 56h
// A work file not yet renamed is given a host name of its own so that it
// outlives the process: its DOS name where that is free, else a unique one
// beside it (private, mode 0600). Any other name is left as it is. 0.
std::uint8_t DosKeep(const char* name);
// The host name (in its directory) that the new file created as name was
// kept under after a rename that failed, or "" when none was.
std::string DosKeptName(const char* name);
std::uint8_t DosCurrentDrive();  // 19h: 0 = A, so C is 2
// 47h: drive 0 = default, 1 = A ...; dir without leading '\' (may exceed 64 chars).
std::uint8_t DosCurrentDir(std::uint8_t drive, std::string& dir);

// --- directory search (4Eh, 4Fh) ---------------------------------------------
// What DOS leaves in its find data area, plus what the layer needs to go on.
struct FindData {
  std::uint8_t attr = 0;
  std::uint16_t time = 0;  // packed DOS time of the modification time (local)
  std::uint16_t date = 0;  // packed DOS date
  std::uint64_t size = 0;
  char name[13] = {};  // 8.3 DOS name (alias for names that do not fit)
  // continuation state, owned by the layer
  std::uint32_t searchId = 0;
  std::uint32_t next = 0;
};
std::uint8_t DosFindFirst(const char* mask, std::uint8_t attrs, FindData& fd);  // 4Eh
std::uint8_t DosFindNext(FindData& fd);                                         // 4Fh

// --- the host's own names (where the command line meets drive C:) -------------
// The DOS name of an existing host path (relative to the current directory,
// or absolute, then with "C:\" in front), its final component the entry
// itself, a link not followed: each component by the DOS name it is listed
// under, so that the name leads back to that entry and no other, whatever
// its host name holds (blanks, any case or length). 0, or 2/3 when there is
// no such entry.
std::uint8_t DosNameOfHostPath(const std::string& hostPath, std::string& dosName);
// The host name of the final component of an existing DOS name, as the host
// spells it (its bytes): it may be longer than 8.3, hold blanks and letters
// code page 866 lacks. 0 or the DOS code.
std::uint8_t DosHostName(const char* dosName, std::string& hostName);
// The DOS name (dosDir followed by a final component) of the entry hostLeaf
// (the host's bytes, any length) in the existing directory dosDir
// ("C:\DIR\", or "" for the current one): its own DOS name when it exists,
// else the DOS name dosAsWell (a final component, or "") when it names an
// entry there, else a name free there (dosAsWell first), whose create makes
// the host name hostLeaf. 0, the directory's DOS code, or 3 for a name no
// file system should get (a control character, a separator).
std::uint8_t DosNameForNew(const std::string& dosDir, std::string_view hostLeaf,
                           std::string_view dosAsWell, std::string& dosName);

// --- process ----------------------------------------------------------------
// The running program's path in DOS form ("C:\USR\BIN\ZORVANE"); empty if unknown.
std::string ProgramPath();
// The command tail and DOS output (09h) are the runtime's: platform/runtime/process.h.

}  // namespace platform
