// The command-line grammar, the usage exits and the memory exits.
#include "linemover/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "linemover/say.h"
#include "linemover/state.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/process.h"
#include "platform/testing/seams.h"
#include "tests/linemover/kelmith_harness.h"

namespace {

// One row of the grammar table: a command tail and the state that parsing must leave in Kelmith.
// An empty source is a legal result, as the row holding only a quoted context shows.
struct ParseCase {
  std::string tail;
  std::string source;
  int deleteMode;
  std::string context;
  // Both work names take the source's directory part, up to the last slash, backslash or drive
  // colon, in either mode: D:LIST.TXT gives D:KELMITH.OUT.
  std::string kept;
  std::string moved;
};

// The parser works on the global Kelmith, so each field checked later is reset first; otherwise a
// value left by the previous tail could pass for a fresh result. A tail outside the grammar ends
// the process, so such tails must be parsed inside RunForked.
void Parse(const std::string& tail) {
  Kelmith.CommandLine.assign(tail);
  Kelmith.ContextText.clear();
  Kelmith.SourceName.clear();
  Kelmith.KeptName.clear();
  Kelmith.MovedName.clear();
  Kelmith.DeleteMode = 0;
  Kelmith.WorkNamesTooLong = false;
  Kelmith.SourceNameTooLong = false;
  ParseCommandLine();
}

TEST(ParseCommandLine, TailsThatFitTheGrammar) {
  // The longest context accepted: 79 characters and the closing quote fill the 80-character
  // window. Within it the last quote closes the context, so "a"b" yields a"b, while in the row of
  // 50 and 40 letters the final quote is the 92nd character and the earlier one counts.
  const std::string a79(79, 'a');
  const ParseCase cases[] = {
      {"list.txt \"abc\"", "list.txt", 0, "abc", "KELMITH.OUT", "KELMITH.MST"},
      {"list.txt m \"abc\"", "list.txt", 1, "abc", "KELMITH.OUT", "KELMITH.MST"},
      {"list.txt M \"Abc\"", "list.txt", 1, "Abc", "KELMITH.OUT", "KELMITH.MST"},
      {"list.txt m extra \"abc\"", "list.txt", 1, "abc", "KELMITH.OUT", "KELMITH.MST"},
      {"list.txt \"a\"b\" tail", "list.txt", 0, "a\"b", "KELMITH.OUT", "KELMITH.MST"},
      {"list.txt \"\"", "list.txt", 0, "", "KELMITH.OUT", "KELMITH.MST"},
      {"list.txt \" a  b \"", "list.txt", 0, " a  b ", "KELMITH.OUT", "KELMITH.MST"},
      {"\"abc\"", "", 0, "abc", "KELMITH.OUT", "KELMITH.MST"},
      {"  list.txt   m   \"x\"", "list.txt", 1, "x", "KELMITH.OUT", "KELMITH.MST"},
      // A tab belongs to the word.
      {"list.txt\tm \"x\"", "list.txt\tm", 0, "x", "KELMITH.OUT", "KELMITH.MST"},
      {"list.txt \"" + a79 + "\"", "list.txt", 0, a79, "KELMITH.OUT", "KELMITH.MST"},
      // Past 80 characters only a quote inside the window closes the context.
      {"list.txt \"" + std::string(50, 'a') + "\"" + std::string(40, 'b') + "\"", "list.txt", 0,
       std::string(50, 'a'), "KELMITH.OUT", "KELMITH.MST"},
      {"C:\\DOCS\\LIST.TXT \"x\"", "C:\\DOCS\\LIST.TXT", 0, "x", "C:\\DOCS\\KELMITH.OUT",
       "C:\\DOCS\\KELMITH.MST"},
      {"D:LIST.TXT \"x\"", "D:LIST.TXT", 0, "x", "D:KELMITH.OUT", "D:KELMITH.MST"},
      {"../notes/list.txt m \"x\"", "../notes/list.txt", 1, "x", "../notes/KELMITH.OUT",
       "../notes/KELMITH.MST"},
  };
  for (const ParseCase& c : cases) {
    Parse(c.tail);
    EXPECT_EQ(Kelmith.SourceName.view(), c.source) << c.tail;
    EXPECT_EQ(Kelmith.DeleteMode, c.deleteMode) << c.tail;
    EXPECT_EQ(Kelmith.ContextText.view(), c.context) << c.tail;
    EXPECT_EQ(Kelmith.KeptName.view(), c.kept) << c.tail;
    EXPECT_EQ(Kelmith.MovedName.view(), c.moved) << c.tail;
    EXPECT_FALSE(Kelmith.WorkNamesTooLong) << c.tail;
  }
}

TEST(ParseCommandLine, WorkNamesThatWouldNotFitAreFlaggedNotCut) {
  // A name of 247 characters fits, its work names (257) would not.
  std::string dir = "/" + std::string(244, 'd') + "/";
  // The directory is 246 characters and each work name adds 11, which passes the limit of 255. The
  // names then stay bare, without the directory, and the flag reports it.
  Parse(dir + "a \"x\"");
  EXPECT_EQ(Kelmith.SourceName.view(), dir + "a");
  EXPECT_TRUE(Kelmith.WorkNamesTooLong);
  EXPECT_EQ(Kelmith.MovedName.view(), "KELMITH.MST");
  EXPECT_EQ(Kelmith.KeptName.view(), "KELMITH.OUT");
}

// Words are found in the whole tail, past its 255th character too; a source
// word longer than 255 is flagged, and its end kept for the message.
TEST(ParseCommandLine, LongSourceNames) {
  const std::string name255 = std::string(251, 'n') + ".txt";
  const std::string context(79, 'c');
  Parse(name255 + " m \"" + context + "\"");
  EXPECT_EQ(Kelmith.SourceName.view(), name255);
  EXPECT_FALSE(Kelmith.SourceNameTooLong);
  EXPECT_EQ(Kelmith.DeleteMode, 1);
  EXPECT_EQ(Kelmith.ContextText.view(), context);

  const std::string name300 = std::string(291, 'd') + "/list.txt";
  Parse("  " + name300 + "   M \"" + context + "\"");
  EXPECT_TRUE(Kelmith.SourceNameTooLong);
  EXPECT_EQ(Kelmith.SourceName.view(), name300.substr(45));
  EXPECT_EQ(Kelmith.DeleteMode, 1);

  kt::RunResult r = kt::RunForked([&] { Parse(name300 + " x \"abc\""); });
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, kt::kUsage) << "a second word past 255 characters still counts";
}

TEST(ParseCommandLine, TailsOutsideTheGrammarShowTheUsage) {
  const std::string tails[] = {
      "",
      "list.txt",
      "list.txt \"abc",
      "list.txt mm \"abc\"",
      "list.txt x \"abc\"",
      "list.txt \"" + std::string(80, 'a') + "\"",
  };
  for (const std::string& tail : tails) {
    kt::RunResult r = kt::RunForked([&] { Parse(tail); });
    EXPECT_EQ(r.code, 2) << tail;
    EXPECT_EQ(r.out, "") << tail;
    EXPECT_EQ(r.err, kt::kUsage) << tail;
  }
}

// The grammar's cases as a shell user gives them: the first argument is the
// source whatever it holds, and for the rest the quotes the shell took away
// are put back where they must have stood.
TEST(ParseCommandLine, ArgumentsAsTheShellPassesThem) {
  const std::string a79(79, 'a');
  const std::string usage = "usage";
  struct Case {
    std::vector<std::string> args;
    std::string outcome;  // source|delete mode|context, or the usage text
  };
  const Case cases[] = {
      {{}, usage},
      {{"list.txt"}, usage},
      {{"list.txt", "abc"}, "list.txt|0|abc"},
      {{"list.txt", "m"}, usage},
      {{"list.txt", "M", "abc"}, "list.txt|1|abc"},
      {{"list.txt", "m", "abc"}, "list.txt|1|abc"},
      {{"list.txt", "mm", "abc"}, usage},
      {{"list.txt", "x", "abc"}, usage},
      {{"list.txt", "m", "extra", "abc"}, "list.txt|1|abc"},
      // A word after the context is ignored.
      {{"list.txt", "a b", "m"}, "list.txt|0|a b"},
      {{"list.txt", "m", "a b", "extra"}, "list.txt|1|a b"},
      // 'a"b' tail: the quotes around it stand before and after the last quote.
      {{"list.txt", "a\"b", "tail"}, "list.txt|0|a\"b"},
      {{"list.txt", ""}, "list.txt|0|"},
      {{"list.txt", a79}, "list.txt|0|" + a79},
      {{"list.txt", a79 + "a"}, usage},
      {{"", "abc"}, "|0|abc"},
      // The source is one argument, whatever it holds.
      {{"my list.txt", "abc"}, "my list.txt|0|abc"},
      {{"my list.txt", "m", "a b"}, "my list.txt|1|a b"},
      {{"say \"hi\".txt", "abc"}, "say \"hi\".txt|0|abc"},
      {{"\"", "m", "abc"}, "\"|1|abc"},
      {{" lead and trail ", "abc"}, " lead and trail |0|abc"},
      {{"m", "abc"}, "m|0|abc"},
      {{"my list.txt"}, usage},
      {{"my list.txt", "m"}, usage},
  };
  for (const Case& c : cases) {
    kt::RunResult r = kt::RunForked([&] {
      TakeArguments(c.args);
      if (Kelmith.CommandLine.empty()) ShowUsage();
      ParseCommandLine();
      Say(Kelmith.SourceName.str() + "|" + std::to_string(Kelmith.DeleteMode) + "|" +
          Kelmith.ContextText.str());
    });
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    if (c.outcome == usage) {
      EXPECT_EQ(r.code, 2) << shown;
      EXPECT_EQ(r.err, kt::kUsage) << shown;
    } else {
      EXPECT_EQ(r.out, c.outcome) << shown;
    }
  }
}

// The names the source gives, before the file system is asked: the work
// files in its directory, the final name its name with .MST, each as the DOS
// services take it and as the user spelled it.
TEST(ParseCommandLine, NamesOfASourceArgument) {
  struct Case {
    std::string source;
    std::string kept, moved, final, shownFinal, shownDir;
  };
  const Case cases[] = {
      {"list.txt", "KELMITH.OUT", "KELMITH.MST", "list.MST", "list.MST", ""},
      {"sub/list.txt", "sub/KELMITH.OUT", "sub/KELMITH.MST", "sub/list.MST", "sub/list.MST",
       "sub/"},
      {"C:\\DOCS\\LIST.TXT", "C:\\DOCS\\KELMITH.OUT", "C:\\DOCS\\KELMITH.MST", "C:\\DOCS\\LIST.MST",
       "C:\\DOCS\\LIST.MST", "C:\\DOCS\\"},
      {"D:LIST", "D:KELMITH.OUT", "D:KELMITH.MST", "D:LIST.MST", "D:LIST.MST", "D:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TakeArguments({c.source, "abc"});
    ParseCommandLine();
    EXPECT_EQ(Kelmith.SourceName.view(), c.source);
    EXPECT_EQ(Kelmith.SourceShown, c.source);
    EXPECT_EQ(Kelmith.KeptName.view(), c.kept);
    EXPECT_EQ(Kelmith.MovedName.view(), c.moved);
    EXPECT_EQ(Kelmith.FinalName, c.final);
    EXPECT_EQ(Kelmith.FinalShown, c.shownFinal);
    EXPECT_EQ(Kelmith.ShownDir, c.shownDir);
  }
}

// The tail as the host gives it, taken in code page 866 for the grammar; the
// context then goes back to the host's set for the search.
TEST(CommandTail, TakenInCodePage866) {
  const std::string zh = "ж";  // one letter, two bytes of UTF-8
  std::string zh79;
  for (int i = 0; i < 79; ++i) zh79 += zh;
  struct Case {
    const char* set;
    std::string tail;
    std::string source;   // code page 866, or host bytes when the tail is kept
    std::string context;  // in the host's set
    bool asHostBytes;
  } cases[] = {
      {"UTF-8", "дом.txt m \"кот\"", "\xA4\xAE\xAC.txt", "кот", false},
      {"KOI8-R", "\xC4\xCF\xCD.txt \"\xCB\xCF\xD4\"", "\xA4\xAE\xAC.txt", "\xCB\xCF\xD4", false},
      // 79 letters are the limit, whatever their length in UTF-8.
      {"UTF-8", "x \"" + zh79 + "\"", "x", zh79, false},
      // A character code page 866 lacks: the tail is kept as it was given.
      {"UTF-8", "дом.txt \"a€\"", "дом.txt", "a€", true},
      {"", "дом.txt \"кот\"", "дом.txt", "кот", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    ASSERT_TRUE(platform::UseHostCharset(c.set));
    Kelmith.TailAsHostBytes = false;
    TakeCommandTail(c.tail);
    Parse(Kelmith.CommandLine);
    EXPECT_EQ(Kelmith.SourceName.view(), c.source);
    EXPECT_EQ(Kelmith.ContextText.view(), c.context);
    EXPECT_EQ(Kelmith.TailAsHostBytes, c.asHostBytes);
  }
  // As arguments: the source's characters choose the set too.
  ASSERT_TRUE(platform::UseHostCharset("UTF-8"));
  TakeArguments({"дом отдыха.txt", "m", "кот"});
  ParseCommandLine();
  EXPECT_FALSE(Kelmith.TailAsHostBytes);
  EXPECT_EQ(Kelmith.SourceArgument, "дом отдыха.txt");
  EXPECT_EQ(Kelmith.SourceName.view(), "\xA4\xAE\xAC \xAE\xE2\xA4\xEB\xE5\xA0.txt");
  EXPECT_EQ(Kelmith.ContextText.view(), "кот");
  EXPECT_EQ(Kelmith.DeleteMode, 1);
  TakeArguments({"дом—2.txt", "кот"});
  ParseCommandLine();
  EXPECT_TRUE(Kelmith.TailAsHostBytes);
  EXPECT_EQ(Kelmith.SourceName.view(), "дом—2.txt");
  EXPECT_EQ(Kelmith.ContextText.view(), "кот");

  ASSERT_TRUE(platform::UseHostCharset("UTF-8"));
  Kelmith.TailAsHostBytes = false;
  kt::RunResult r = kt::RunForked([&] {
    TakeCommandTail("x \"" + zh79 + zh + "\"");
    Parse(Kelmith.CommandLine);
  });
  EXPECT_EQ(r.err, kt::kUsage) << "a context of 80 letters";
  platform::UseHostCharset("");
  Kelmith.TailAsHostBytes = false;
}

struct MemoryCase {
  std::uint32_t budget;
  unsigned failingAllocation;  // 0: none
  bool message;
  // The budget is split among three buffers: 1536 / 3 = 512 is the least accepted, 1535 falls
  // short, and 64000 is the ceiling even with the default budget. Rows with the message never
  // reach the comparison.
  std::int32_t bufferBytes;
};

TEST(StartUp, SizesTheBuffersOrEndsWithTheMemoryMessage) {
  const MemoryCase cases[] = {
      {1000, 0, true, 0},
      {1535, 0, true, 0},
      {1536, 0, false, 512},
      {192000, 0, false, 64000},
      {platform::kDefaultHeapBudget, 0, false, 64000},
      {platform::kDefaultHeapBudget, 2, true, 0},
  };
  for (const MemoryCase& c : cases) {
    kt::RunResult r = kt::RunForked([&] {
      InitFileLibrary();
      platform::SetHeapBudget(c.budget);
      if (c.failingAllocation) platform::FailAllocation(c.failingAllocation);
      StartUp();
      bool ok = Kelmith.BufferBytes == c.bufferBytes &&
                Kelmith.SourceBuffer.Size == static_cast<std::uint32_t>(Kelmith.BufferBytes) &&
                Kelmith.KeptBuffer.Data && Kelmith.MovedBuffer.Data && Kelmith.SourceBuffer.Data &&
                IoError == 0;
      _exit(ok ? 42 : 43);
    });
    if (c.message) {
      EXPECT_EQ(r.code, 1) << c.budget;
      EXPECT_EQ(r.out, kt::kBanner + "Not enought of memory!\a\r\n") << c.budget;
    } else {
      EXPECT_EQ(r.code, 42) << c.budget;
      EXPECT_EQ(r.out, kt::kBanner) << c.budget;
    }
  }
}

}  // namespace
