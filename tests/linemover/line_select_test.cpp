// Both forms of the selection against whole lines cut by hand: on random
// sources (every terminator, long lines, small buffers, hits across the line
// reader's pieces and across refills) and on lines of up to 1,000,000 bytes,
// both must write what the reference writes and count its lines.
#include "linemover/line_select.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filelib/blockfile.h"
#include "filelib/ioerror.h"
#include "linemover/state.h"
#include "tests/linemover/kelmith_harness.h"

namespace {

struct Outcome {
  std::string moved;
  std::string kept;
  std::int64_t found = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void Open(DosFile& f, std::uint8_t mode, const std::string& name, FileBuffer& b,
          std::vector<char>& block) {
  InitFile(f, mode);
  SetFileName(f, name);
  OpenFile(f);
  ASSERT_EQ(IoError, 0) << name;
  AttachBuffer(f, b, block.data(), static_cast<std::uint32_t>(block.size()));
}

Outcome Select(bool fast, const std::string& source, std::string_view context, bool deleteMode,
               std::uint32_t bufferSize) {
  kt::TempDir dir;
  kt::WriteFile(dir / "src.txt", source);
  std::vector<char> a(bufferSize), b(bufferSize), c(bufferSize);
  IoError = 0;
  Kelmith.ContextText = context;
  Kelmith.DeleteMode = deleteMode ? 1 : 0;
  Kelmith.SourceName.assign(dir / "src.txt");
  Kelmith.MovedName.assign(dir / "moved");
  Kelmith.KeptName.assign(dir / "kept");
  Open(Kelmith.SourceFile, ModeRead, Kelmith.SourceName.str(), Kelmith.SourceBuffer, a);
  Open(Kelmith.MovedFile, ModeWrite, Kelmith.MovedName.str(), Kelmith.MovedBuffer, b);
  Open(Kelmith.KeptFile, ModeWrite, Kelmith.KeptName.str(), Kelmith.KeptBuffer, c);
  Kelmith.FoundCount = 0;
  if (fast) {
    SelectLinesFast();
  } else {
    SelectLinesByLine();
  }
  CloseFile(Kelmith.SourceFile, 1);
  CloseFile(Kelmith.MovedFile, 1);
  CloseFile(Kelmith.KeptFile, 1);
  EXPECT_EQ(IoError, 0);
  return {kt::ReadFile(dir / "moved"), kt::ReadFile(dir / "kept"), Kelmith.FoundCount};
}

// The source cut into whole lines, each with its terminator (a CR and LF in
// either order are one), sorted by whether the context occurs in the line.
Outcome Reference(std::string_view source, std::string_view context, bool deleteMode) {
  Outcome o;
  for (std::size_t i = 0; i < source.size();) {
    std::size_t end = source.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = source.size();
    std::size_t next = end;
    if (next < source.size()) {
      ++next;
      if (next < source.size() && (source[next] == '\r' || source[next] == '\n') &&
          source[next] != source[end])
        ++next;
    }
    const bool hit =
        !context.empty() && source.substr(i, end - i).find(context) != std::string_view::npos;
    if (hit) {
      o.moved.append(source.substr(i, next - i));
      ++o.found;
    } else if (deleteMode) {
      o.kept.append(source.substr(i, next - i));
    }
    i = next;
  }
  return o;
}

// Lines of random length (long ones included) from a small alphabet so
// that contexts hit often, each with a random terminator.
std::string RandomSource(std::mt19937& rng) {
  static const char* const kEnds[] = {"\r\n", "\n", "\r", "\n\r", "\r\r", "\n\n"};
  std::string s;
  int lines = std::uniform_int_distribution<int>(0, 60)(rng);
  std::uniform_int_distribution<int> letter(0, 2);
  for (int i = 0; i < lines; ++i) {
    int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    int len = kind < 6   ? std::uniform_int_distribution<int>(0, 40)(rng)
              : kind < 8 ? std::uniform_int_distribution<int>(250, 260)(rng)
                         : std::uniform_int_distribution<int>(300, 900)(rng);
    for (int j = 0; j < len; ++j) s.push_back("abx"[letter(rng)]);
    if (i + 1 < lines || std::uniform_int_distribution<int>(0, 1)(rng)) {
      s += kEnds[std::uniform_int_distribution<int>(0, 5)(rng)];
    }
  }
  return s;
}

std::string RandomContext(std::mt19937& rng) {
  int len = std::uniform_int_distribution<int>(1, 6)(rng);
  if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) len = 79;
  std::string c;
  for (int j = 0; j < len; ++j) c.push_back("abx"[std::uniform_int_distribution<int>(0, 2)(rng)]);
  return c;
}

TEST(SelectLines, FastFormWritesWhatTheLineByLineFormWrites) {
  std::mt19937 rng(20240611);
  const std::uint32_t sizes[] = {512, 513, 700, 1024, 4096};
  for (int round = 0; round < 300; ++round) {
    std::string source = RandomSource(rng);
    std::string context = RandomContext(rng);
    bool deleteMode = round % 2 == 1;
    std::uint32_t size = sizes[round % 5];
    Outcome want = Reference(source, context, deleteMode);
    Outcome simple = Select(false, source, context, deleteMode, size);
    Outcome fast = Select(true, source, context, deleteMode, size);
    ASSERT_EQ(simple, want) << "round " << round << " context " << context << " buffer " << size;
    ASSERT_EQ(fast, want) << "round " << round << " context " << context << " buffer " << size;
  }
}

// Sources of several windows made of short needles, their halves and line
// ends packed tight: hits next to CR and LF, on window and piece ends, runs of
// moved lines that cross refills, and rare characters that keep missing.
std::string TokenSource(std::mt19937& rng) {
  static const char* const kTokens[] = {"#@", "#", "@", "\r", "\n", "\r\n", "\n\r", "ab", "#@\r"};
  std::string s;
  int tokens = std::uniform_int_distribution<int>(0, 2500)(rng);
  for (int i = 0; i < tokens; ++i) {
    int t = std::uniform_int_distribution<int>(0, 10)(rng);
    if (t < 9) {
      s += kTokens[t];
    } else {
      s.append(std::uniform_int_distribution<int>(1, 300)(rng), t == 9 ? 'a' : '#');
    }
  }
  return s;
}

TEST(SelectLines, ShortContextsBesideLineEndsAcrossWindows) {
  std::mt19937 rng(977);
  const char* const contexts[] = {"#@", "@", "#", "@#", "#@#", "a#@", "##"};
  const std::uint32_t sizes[] = {512, 513, 777, 1024, 64000};
  for (int round = 0; round < 200; ++round) {
    std::string source = TokenSource(rng);
    std::string context = contexts[round % 7];
    bool deleteMode = round % 2 == 1;
    std::uint32_t size = sizes[round % 5];
    Outcome want = Reference(source, context, deleteMode);
    ASSERT_EQ(Select(false, source, context, deleteMode, size), want) << "round " << round;
    ASSERT_EQ(Select(true, source, context, deleteMode, size), want)
        << "round " << round << " context " << context << " buffer " << size;
  }
}

// Hand-made sources at the edges that random ones reach only by luck: the
// line reader's 255-character pieces, line ends at window ends.
TEST(SelectLines, EdgesOfPiecesTerminatorsAndWindows) {
  const std::string ctx = "abc";
  struct Edge {
    std::string source;
    std::string context;
  };
  const Edge edges[] = {
      {std::string(252, 'x') + "abc" + "\r\n" + "abc", ctx},  // ends exactly at the piece end
      {std::string(253, 'x') + "abc" + "\r\n", ctx},          // across two pieces
      {std::string(255, 'x') + "\r\nabc", ctx},               // 255 characters and CR LF
      {std::string(255, 'x') + "abc" + std::string(255, 'y'), ctx},  // second piece of three
      {std::string(510, 'x') + "\n\rabc\r", ctx},
      {"abc", ctx},
      {"\r\n\r\nabc\n\n\rabc\r\r", ctx},
      {std::string(509, 'q') + "abc\r\nabc", ctx},  // CR LF across the first refill
      // A full piece whose CR is the window's last byte and LF the next one's first.
      {std::string(254, 'q') + "\r\n" + "abc" + std::string(252, 'y') + "\r\nabc", ctx},
      {std::string(1000, 'z') + "abc", ctx},
      {"a\r\nb", "\r\n"},  // a context with a line end is never found
      {"abc\nabc", ""},
      {std::string(300, 'a'), std::string(79, 'a')},
  };
  for (const Edge& e : edges) {
    for (bool deleteMode : {false, true}) {
      for (std::uint32_t size : {512u, 600u, 64000u}) {
        Outcome want = Reference(e.source, e.context, deleteMode);
        EXPECT_EQ(Select(false, e.source, e.context, deleteMode, size), want)
            << e.source.size() << " bytes, buffer " << size;
        EXPECT_EQ(Select(true, e.source, e.context, deleteMode, size), want)
            << e.source.size() << " bytes, buffer " << size;
      }
    }
  }
}

// Lines of 254 to 256 bytes, of a window's 64,000 and of 1,000,000, with the
// context ending at, crossing or starting at each boundary that matters: the
// line reader's first and second 255-byte pieces, the 64,000-byte buffer, the
// middle and the end of the line; and lines without it. The long line comes
// first, so that its offsets are the file's, between lines that have it and
// lines that do not; its terminator is CR LF or CR alone.
TEST(SelectLines, LinesOfAnyLengthGoWhole) {
  const std::string ctx = "needle";
  const std::size_t m = ctx.size();
  for (std::size_t length : {254u, 255u, 256u, 64000u, 1000000u}) {
    std::vector<std::size_t> places = {std::string::npos};  // no context
    for (std::size_t edge :
         {std::size_t{255}, std::size_t{510}, std::size_t{64000}, length / 2, length}) {
      for (std::size_t at : {edge - m, edge - m / 2, edge}) {
        if (edge >= m && at + m <= length) places.push_back(at);
      }
    }
    for (std::size_t at : places) {
      std::string line(length, 'l');
      if (at != std::string::npos) line.replace(at, m, ctx);
      for (const char* end : {"\r\n", "\r"}) {
        const std::string source = line + end + "short needle\n" + "short\n" + line + "\n";
        for (bool deleteMode : {false, true}) {
          Outcome want = Reference(source, ctx, deleteMode);
          ASSERT_EQ(want.found, at == std::string::npos ? 1 : 3);
          for (std::uint32_t size : {512u, 64000u}) {
            if (length == 1000000 && size == 512) continue;  // 2,000 windows say no more
            ASSERT_EQ(Select(false, source, ctx, deleteMode, size), want)
                << length << " bytes, context at " << at << ", buffer " << size;
            ASSERT_EQ(Select(true, source, ctx, deleteMode, size), want)
                << length << " bytes, context at " << at << ", buffer " << size;
          }
        }
      }
    }
  }
}

}  // namespace
