// zorvane's FILE arguments as a shell user types them: globs, names with
// blanks, case twins, long extensions, directories with blanks and Cyrillic
// names, names that look like shell syntax, find -exec ... {} +. Each command
// changes exactly the files the user means, and no other byte, as sd and rpl
// change them where they are installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/russian_locale.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kZorvane = std::string(ZK_BUILD_DIR) + "/replacer/zorvane";

const std::vector<std::string> kTree = {"a.txt",
                                        "A.TXT",
                                        "b.txt",
                                        "my file.txt",
                                        "myfile.txt",
                                        "br[1].txt",
                                        "it's.txt",
                                        "*star.txt",
                                        "page.html",
                                        "PAGE.HTM",
                                        "x.conf",
                                        "sub/y.conf",
                                        "sub/z.txt",
                                        "dash/-dash.txt",
                                        "Мои документы/Отчёт 2026.txt",
                                        "Мои документы/план.txt",
                                        "emoji_😀.txt"};

std::string Before(const std::string& name) {
  return "one " + name + "\none\n";
}

std::string After(const std::string& name) {
  return "ONE " + name + "\nONE\n";
}

void MakeTree(const std::string& root) {
  for (const std::string& name : kTree) {
    const fs::path p = fs::path(root) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << Before(name);
  }
}

// Every regular file under root, by its path below root, with its content.
std::map<std::string, std::string> ReadTree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    files[fs::relative(e.path(), root).string()] = s.str();
  }
  return files;
}

struct Peer {
  const char* program;  // the command that stands for {TOOL}
  const char* name;
};

std::string Fill(std::string command, const std::string& tool) {
  for (std::size_t at; (at = command.find("{TOOL}")) != std::string::npos;)
    command.replace(at, 6, tool);
  return command;
}

TEST(ZorvaneShellNames, EachCommandChangesTheFilesTheUserMeans) {
  const std::string env = support::RussianUtf8Env();
  if (env.empty()) GTEST_SKIP() << "no ru_RU.UTF-8 locale can be had";
  struct Case {
    const char* command;  // in the tree's root, {TOOL} standing for the program
    const char* peers;    // the same for sd and rpl, when it differs
    std::set<std::string> changed;
  };
  const Case cases[] = {
      {"{TOOL} one ONE *.txt",
       nullptr,
       {"a.txt", "b.txt", "my file.txt", "myfile.txt", "br[1].txt", "it's.txt", "*star.txt",
        "emoji_😀.txt"}},
      {"{TOOL} one ONE 'my file.txt'", nullptr, {"my file.txt"}},
      {"{TOOL} one ONE a.txt", nullptr, {"a.txt"}},
      {"{TOOL} one ONE A.TXT", nullptr, {"A.TXT"}},
      {"{TOOL} one ONE 'br[1].txt' \"it's.txt\" '*star.txt'",
       nullptr,
       {"br[1].txt", "it's.txt", "*star.txt"}},
      {"{TOOL} one ONE 'Мои документы'/*.txt",
       nullptr,
       {"Мои документы/Отчёт 2026.txt", "Мои документы/план.txt"}},
      // zorvane's own mask, quoted: the directory with a blank is a host path.
      {"{TOOL} one ONE 'Мои документы/*.txt'",
       "{TOOL} one ONE 'Мои документы'/*.txt",
       {"Мои документы/Отчёт 2026.txt", "Мои документы/план.txt"}},
      {"{TOOL} one ONE 'Мои документы/Отчёт 2026.txt'", nullptr, {"Мои документы/Отчёт 2026.txt"}},
      // Long extensions, and no 8.3 alias in their way (PAGE.HTM stays).
      {"{TOOL} one ONE '*.html' '*.conf'", "{TOOL} one ONE *.html *.conf", {"page.html", "x.conf"}},
      {"{TOOL} one ONE page.html sub/z.txt", nullptr, {"page.html", "sub/z.txt"}},
      {"find . -name '*.conf' -exec {TOOL} one ONE {} +", nullptr, {"x.conf", "sub/y.conf"}},
      {"cd dash && {TOOL} one ONE -- -dash.txt", nullptr, {"dash/-dash.txt"}},
  };
  const Peer peers[] = {{"sd -s", "sd"}, {"rpl -q -F", "rpl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    support::TempDir ours;
    MakeTree(ours.path());
    const support::ShellResult r =
        support::RunShell("cd '" + ours.path() + "' && export " + env + " && " +
                          Fill(c.command, "'" + kZorvane + "'") + " >/dev/null");
    EXPECT_EQ(r.code, 0) << r.out;
    const std::map<std::string, std::string> after = ReadTree(ours.path());
    EXPECT_EQ(after.size(), kTree.size()) << "files were added or lost";
    for (const std::string& name : kTree) {
      const auto it = after.find(name);
      ASSERT_NE(it, after.end()) << name;
      EXPECT_EQ(it->second, c.changed.count(name) ? After(name) : Before(name)) << name;
    }
    for (const Peer& p : peers) {
      const std::string program =
          std::string(p.program).substr(0, std::string(p.program).find(' '));
      if (support::RunShell("command -v " + program).code != 0) continue;
      support::TempDir theirs;
      MakeTree(theirs.path());
      support::RunShell("cd '" + theirs.path() + "' && export " + env + " && " +
                        Fill(c.peers ? c.peers : c.command, p.program) + " >/dev/null");
      EXPECT_EQ(ReadTree(theirs.path()), after) << "unlike " << p.name;
    }
  }
}

// Targets named on the command line are spelled as typed; a mask over long
// names keeps their host form; a name that exists is that file.
TEST(ZorvaneShellNames, TargetsAreSpelledAsTyped) {
  const std::string env = support::RussianUtf8Env();
  if (env.empty()) GTEST_SKIP() << "no ru_RU.UTF-8 locale can be had";
  struct Case {
    const char* args;
    std::map<std::string, std::string> made;  // new files and their content
  };
  const Case cases[] = {
      {"-t notes.unx one ONE a.txt", {{"notes.unx", After("a.txt")}}},
      {"-t 'out file.bin' one ONE 'my file.txt'", {{"out file.bin", After("my file.txt")}}},
      {"-t '*.bak' one ONE page.html 'my file.txt' 'Мои документы/Отчёт 2026.txt'",
       {{"page.bak", After("page.html")},
        {"my file.bak", After("my file.txt")},
        {"Мои документы/Отчёт 2026.bak", After("Мои документы/Отчёт 2026.txt")}}},
      {"-t '*.BAK' one ONE x.conf", {{"x.BAK", After("x.conf")}}},
      // A letter code page 866 lacks stays in the host form.
      {"-t '*.bak' one ONE 'emoji_😀.txt'", {{"emoji_😀.bak", After("emoji_😀.txt")}}},
      {"--target='sub/копия.txt' one ONE b.txt", {{"sub/копия.txt", After("b.txt")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    support::TempDir dir;
    MakeTree(dir.path());
    const support::ShellResult r = support::RunShell("cd '" + dir.path() + "' && export " + env +
                                                     " && '" + kZorvane + "' " + c.args);
    EXPECT_EQ(r.code, 0) << r.out;
    std::map<std::string, std::string> expected;
    for (const std::string& name : kTree) expected[name] = Before(name);
    for (const auto& [name, content] : c.made) expected[name] = content;
    EXPECT_EQ(ReadTree(dir.path()), expected);
  }
}

// To a file or a pipe each line names the file by the path the user gave,
// and a failure also goes to standard error; the run goes on with the next
// FILE and ends with 1.
TEST(ZorvaneShellNames, ReportsNameThePathsGiven) {
  const std::string env = support::RussianUtf8Env();
  if (env.empty()) GTEST_SKIP() << "no ru_RU.UTF-8 locale can be had";
  support::TempDir dir;
  MakeTree(dir.path());
  const std::string run = "cd '" + dir.path() + "' && export " + env + " && '" + kZorvane +
                          "' one ONE 'Мои документы/*.txt' missing.txt './my file.txt' '*.txt'";
  const support::ShellResult out = support::RunShell(run + " 2>/dev/null | cat");
  EXPECT_EQ(out.out,
            "Count of replace in Мои документы/Отчёт 2026.txt: .......... 2\n"
            "Count of replace in Мои документы/план.txt: .......... 2\n"
            "missing.txt not find!\n"
            "Count of replace in ./my file.txt: .......... 2\n"
            // The mask's files in order of their DOS names; my file.txt, done
            // already, is not done twice.
            "Count of replace in A.TXT: .......... 2\n"
            "Count of replace in a.txt: .......... 2\n"
            "Count of replace in b.txt: .......... 2\n"
            "Count of replace in br[1].txt: .......... 2\n"
            "Count of replace in emoji_😀.txt: .......... 2\n"
            "Count of replace in it's.txt: .......... 2\n"
            "Count of replace in myfile.txt: .......... 2\n"
            "Count of replace in *star.txt: .......... 2\n"
            "      Files is readied : 11\n"
            "      Files is modified: 11\n"
            "      Count of replace : 22\n");
  EXPECT_EQ(ReadTree(dir.path())["my file.txt"], After("my file.txt"));
  const support::ShellResult err = support::RunShell(run + " 2>&1 >/dev/null; echo \"exit $?\"");
  EXPECT_EQ(err.out, "zorvane: missing.txt not find!\nexit 1\n");
}

// The texts' limits count characters of the user's set, whatever their size
// in bytes.
TEST(ZorvaneShellNames, TextLengthsCountCharacters) {
  const std::string env = support::RussianUtf8Env();
  if (env.empty()) GTEST_SKIP() << "no ru_RU.UTF-8 locale can be had";
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  struct Case {
    std::string search;
    int code;
    std::string said;  // the start of standard error
  };
  const Case cases[] = {
      {repeat("ж", 50) + "і", 0, ""},
      {repeat("ж", 79), 0, ""},
      {repeat("ж", 80), 2, "zorvane: SEARCH holds 80 characters, at most 79 will do"},
      {repeat("😀", 40), 0, ""},
      {repeat("😀", 64), 2, "zorvane: SEARCH takes 256 bytes, at most 255 will do"},
  };
  for (const Case& c : cases) {
    support::TempDir dir;
    std::ofstream(dir.path() + "/a.txt") << c.search << "\n";
    const support::ShellResult r =
        support::RunShell("cd '" + dir.path() + "' && export " + env + " && { '" + kZorvane +
                          "' '" + c.search + "' X a.txt 2>&1 >/dev/null; }");
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_EQ(r.out.substr(0, c.said.size()), c.said);
  }
}

}  // namespace
