// The replacement pass against a plain left-to-right replacement, for any
// search and replacement texts, any content and any buffer size, in each way
// a file is rewritten: to a separate target, through the work file, and in
// place. The result and the count are those of the reference; no work file
// is left.
#include <cstdint>
#include <string>
#include <vector>

#include "conlib/screen.h"
#include "filelib/ioerror.h"
#include "fuzz_support.h"
#include "platform/dos/erase_hold.h"
#include "platform/testing/fake_terminal.h"
#include "replacer/pass.h"
#include "replacer/state.h"
#include "tests/replacer/reference_replace.h"

namespace {

std::string Dos(const std::string& name) {
  std::string p = "C:" + fuzz::ScratchDir() + "/" + name;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

constexpr std::uint32_t kMaxBuffer = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte() % 3;  // separate target, same name, in place
  const std::string_view search = in.Take(1 + in.Byte() % 79);
  if (search.empty()) return 0;
  const std::string_view repl = in.Take(in.Byte() % 80);
  const std::uint32_t bufSize =
      std::max<std::uint32_t>(static_cast<std::uint32_t>(search.size()), in.Word() % kMaxBuffer);
  const std::string_view content = in.Rest();

  fuzz::ScratchDir();
  for (const char* f : {"SRC.TXT", "DST.TXT", "ZORVANE.TMP"}) fuzz::RemoveFile(f);
  fuzz::WriteFile("SRC.TXT", content);

  static std::vector<char> readerBlock(kMaxBuffer), writerBlock(kMaxBuffer);
  platform::InstallFakeTerminal(80, 25);
  ConsoleInit();
  Replacer = ReplacerState{};
  Replacer.ReaderBlock = readerBlock.data();
  Replacer.WriterBlock = writerBlock.data();
  Replacer.BufferSize = static_cast<std::uint16_t>(bufSize);
  Replacer.SearchText.assign(search);
  Replacer.ReplaceText.assign(repl);
  Replacer.SourceName.assign(Dos("SRC.TXT"));
  Replacer.TargetName.assign(Dos(mode == 0 ? "DST.TXT" : "SRC.TXT"));
  Replacer.CurrentName = "SRC.TXT";
  Replacer.CurrentSize = static_cast<std::int64_t>(content.size());
  Replacer.OutputMode = omWorkFile;
  // Equal lengths and no room below the limit: straight in place.
  if (mode == 2) Replacer.InPlaceSizeLimit = 0;
  IoError = 0;

  try {
    ReplaceFile();
  } catch (const fuzz::Halted&) {
    fuzz::Fail("the pass ended the program", content);
  }
  // An erase held back for a rename (the work file's, when nothing was
  // replaced) is carried out by the next service or at the end of the
  // process; the files are looked at as the program leaves them.
  platform::CarryOutHeldErase();
  std::int64_t count = 0;
  const std::string want = ztest::ReferenceReplace(content, search, repl, count);
  fuzz::Check(Replacer.FileReplaced == count, "count");
  fuzz::Check(Replacer.TotalReplaced == count, "total");
  fuzz::Check(fuzz::ReadFile(mode == 0 ? "DST.TXT" : "SRC.TXT") == want, "result", content);
  if (mode == 0) fuzz::Check(fuzz::ReadFile("SRC.TXT") == content, "the source changed");
  fuzz::Check(fuzz::ReadFile("ZORVANE.TMP").empty(), "a work file is left");
  return 0;
}
