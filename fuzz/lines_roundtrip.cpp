// ReadLine / WriteLine: a file read line by line and written back line by
// line, each line with its own terminator code, is byte for byte the same,
// for any content and any buffer sizes (none, tiny, large, or one buffer
// shared by both files). Every line is at most 255 characters and every code
// one of the five.
#include <cstdint>
#include <vector>

#include "filelib/blockfile.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"
#include "fuzz_support.h"

namespace {

bool ValidCode(std::uint8_t c) {
  return c == LineEndNone || c == LineEndCr || c == LineEndLf || c == LineEndCrLf ||
         c == LineEndLfCr;
}

void Open(DosFile& f, std::uint8_t mode, const char* name) {
  InitFile(f, mode);
  SetFileName(f, fuzz::ScratchPath(name));
  OpenFile(f);
  fuzz::Check(IoError == 0, "open", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint32_t readSize = in.Word() % 1100;   // 0: unbuffered
  const std::uint32_t writeSize = in.Word() % 1100;  // 0: unbuffered
  const bool shared = in.Byte() & 1;                 // one buffer for both files
  const std::string_view content = in.Rest();
  fuzz::ScratchDir();
  fuzz::WriteFile("SRC", content);

  static std::vector<char> blockR(1100), blockW(1100);
  DosFile src, dst;
  FileBuffer br, bw;
  Open(src, ModeRead, "SRC");
  Open(dst, ModeWrite, "DST");
  if (shared) {
    if (readSize) {
      AttachBuffer(src, br, blockR.data(), readSize);
      AttachBuffer(dst, br, blockR.data(), readSize);
    }
  } else {
    if (readSize) AttachBuffer(src, br, blockR.data(), readSize);
    if (writeSize) AttachBuffer(dst, bw, blockW.data(), writeSize);
  }

  PString line;
  std::uint8_t code = 0;
  std::size_t lines = 0;
  while (!LinesAtEnd(src)) {
    fuzz::Check(IoError == 0, "end test");
    ReadLine(src, line, code);
    fuzz::Check(IoError == 0, "read");
    fuzz::Check(ValidCode(code), "terminator code");
    fuzz::Check(line.size() > 0 || code != LineEndNone, "a line with no text and no terminator");
    WriteLine(dst, line, code);
    fuzz::Check(IoError == 0, "write");
    fuzz::Check(++lines <= content.size(), "more lines than bytes");
  }
  CloseFile(src, 1);
  CloseFile(dst, 1);
  fuzz::Check(IoError == 0, "close");
  fuzz::Check(fuzz::ReadFile("DST") == content, "the copy differs", content);
  return 0;
}
