// The line mover's command-line grammar against a plain reading of it: the
// text between the first quote and the last quote of the 80 characters after
// it is the context; before the first quote, the first word is the source and
// a second word must be m or M; anything else gives the usage text. The work
// file names lie in the source's directory.
#include <cstdint>
#include <string>
#include <vector>

#include "filelib/paths.h"
#include "fuzz_support.h"
#include "linemover/startup.h"
#include "linemover/state.h"

namespace {

struct Expected {
  bool usage = false;
  std::string context, source;
  bool deleteMode = false;
};

Expected Usage() {
  Expected e;
  e.usage = true;
  return e;
}

Expected Reference(std::string_view line) {
  Expected e;
  std::size_t open = line.find('"');
  if (open == std::string_view::npos) return Usage();
  std::string_view window = line.substr(open + 1, 80);
  std::size_t close = window.rfind('"');
  if (close == std::string_view::npos) return Usage();
  e.context = window.substr(0, close);
  std::vector<std::string> words;
  std::string_view before = line.substr(0, open);
  for (std::size_t i = 0; i < before.size();) {
    if (before[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = before.find(' ', i);
    if (end == std::string_view::npos) end = before.size();
    words.emplace_back(before.substr(i, end - i));
    i = end;
  }
  std::string second = words.size() > 1 ? words[1] : "";
  e.deleteMode = second.size() == 1 && (static_cast<unsigned char>(second[0]) & 0xDF) == 'M';
  if (!e.deleteMode && !second.empty()) return Usage();
  e.source = words.empty() ? "" : words[0].substr(0, 255);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::QuietOutput();
  std::string_view line(reinterpret_cast<const char*>(data), size > 255 ? 255 : size);
  const Expected want = Reference(line);

  Kelmith.CommandLine.assign(line);
  Kelmith.SourceName.clear();
  Kelmith.KeptName.clear();
  Kelmith.MovedName.clear();
  Kelmith.ContextText.clear();
  Kelmith.DeleteMode = 0;
  bool usage = false;
  try {
    ParseCommandLine();
  } catch (const fuzz::Halted& h) {
    fuzz::Check(h.code == 2, "usage exit code");
    usage = true;
  }
  fuzz::Check(usage == want.usage, "usage or not", line);
  if (usage) return 0;
  fuzz::Check(Kelmith.ContextText.view() == want.context, "context", line);
  fuzz::Check(Kelmith.ContextText.size() <= 79, "context length");
  fuzz::Check((Kelmith.DeleteMode == 1) == want.deleteMode, "delete mode", line);
  fuzz::Check(Kelmith.SourceName.view() == want.source, "source name", line);
  if (!Kelmith.WorkNamesTooLong) {
    const PString dir = PathPart(Kelmith.SourceName, PartDrive | PartDir);
    fuzz::Check(Kelmith.KeptName.view() == std::string(dir.view()) + "KELMITH.OUT", "kept name",
                line);
    fuzz::Check(Kelmith.MovedName.view() == std::string(dir.view()) + "KELMITH.MST", "moved name",
                line);
  } else {
    fuzz::Check(PathPart(Kelmith.SourceName, PartDrive | PartDir).size() + 11 > 255,
                "work names refused though they fit", line);
  }
  return 0;
}
