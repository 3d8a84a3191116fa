// The answers from the command line, their escapes, and the step that makes
// them the run's.
#include "replacer/answers.h"

#include <optional>
#include <string>

#include "conlib/strings.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"
#include "replacer/state.h"

namespace {

constexpr int kWrongArguments = 2;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one text argument and checks its length.
bool TakeText(std::string_view arg, const char* what, std::size_t least, PString& out,
              std::string& why) {
  std::string bytes;
  std::string problem;
  // Nothing is stored in out until every check has passed; why then names the argument by what.
  if (!DecodeEscapes(arg, bytes, problem)) {
    why = std::string(what) + ": " + problem;
    return false;
  }
  if (bytes.size() < least) {
    why = std::string(what) + " is empty";
    return false;
  }
  // Counted in characters of the user's set, whatever their size in bytes.
  const std::size_t length = platform::charset::Characters(bytes);
  if (length > kMaxTextLen) {
    why = std::string(what) + " holds " + std::to_string(length) + " characters, at most " +
          std::to_string(kMaxTextLen) + " will do";
    return false;
  }
  // The character limit alone does not keep the text within a PString: 79 characters of four bytes
  // each in UTF-8 take 316 bytes, more than the 255 it holds.
  if (bytes.size() > PString::kCapacity) {
    why = std::string(what) + " takes " + std::to_string(bytes.size()) + " bytes, at most " +
          std::to_string(PString::kCapacity) + " will do";
    return false;
  }
  out.assign(bytes);
  return true;
}

// A name as the DOS world spells it; one with a character that code page
// 866 lacks is taken as it is given.
std::string ForDos(std::string_view host) {
  const std::optional<std::string> dos = platform::charset::TailForDos(host);
  return dos ? *dos : std::string(host);
}

// A path split after its last separator ('/' or '\'): the directory part,
// separator included, and the final component.
void SplitPath(std::string_view path, std::string_view& dir, std::string_view& leaf) {
  const std::size_t cut = path.find_last_of("/\\");
  // "src/a.txt" gives "src/" and "a.txt", a bare "a.txt" gives an empty dir, and "src/" an empty
  // leaf. Both views point into path, which must outlive them.
  dir = cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
  leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The DOS form of the directory part of a name the user typed: an existing
// host directory by its DOS name, else the part as DOS reads it.
std::string DosDirectory(std::string_view dir) {
  if (dir.empty()) return std::string();
  const PString dos = HostPathName(std::string(dir));
  // A directory that is not found is no error here, and a code left standing would be taken for
  // the result of a later call.
  IoError = 0;
  // The root's name already ends in a separator, and adding one would double it; it is spelled by
  // ForDos below, like a directory that was not found.
  if (!dos.empty() && dos.view() != "C:\\") return dos.str() + "\\";
  return ForDos(dir);
}

// Asked before a name is assigned to a PString; one of exactly kCapacity bytes still fits.
bool Fits(const std::string& name, const char* what, std::string& why) {
  if (name.size() <= PString::kCapacity) return true;
  why = std::string(what) + " is longer than 255 characters";
  return false;
}

bool TakeFile(const std::string& arg, FileArgument& file, std::string& why) {
  if (arg.empty()) {
    why = "FILE is empty";
    return false;
  }
  // The lookup comes before any reading as a mask, so an argument that names an existing entry is
  // that entry. IoError tells the outcome and is cleared once read.
  const PString exact = HostPathName(arg);
  const bool exists = IoError == 0;
  IoError = 0;
  std::string_view dir, leaf;
  SplitPath(arg, dir, leaf);
  file.Given = arg;
  file.GivenDir = dir;
  if (exists) {
    file.Mask = exact;
    file.HostPath = true;
    return true;
  }
  const std::string mask = DosDirectory(dir) + ForDos(leaf);
  if (!Fits(mask, "FILE", why)) return false;
  file.Mask.assign(mask);
  return true;
}

bool TakeTarget(const std::string& arg, std::size_t files, CommandLine& line, std::string& why) {
  if (arg.empty()) {
    why = "TARGET is empty";
    return false;
  }
  line.TargetGiven = true;
  line.TargetShown = arg;
  std::string_view dir, leaf;
  SplitPath(arg, dir, leaf);
  std::string bare(leaf);
  // Only the copy used for the device test loses its colon and is put in capitals: "con:" is
  // tested as "CON", while Target keeps what was typed.
  if (!bare.empty() && bare.back() == ':') bare.pop_back();
  for (char& c : bare) c = static_cast<char>(UpperChar(static_cast<unsigned char>(c)));
  // A directory part rules a device out, so "out/con" goes on as a file name.
  const bool device = dir.empty() && IsDeviceName(bare);
  const bool mask = HasWildcards(leaf);
  // A mask can give each file its own name and a device can take them all, but three FILEs with
  // the target "out.txt" are refused.
  if (!device && !mask && files != 1) {
    why = "a TARGET that names one file takes one FILE, " + std::to_string(files) + " given";
    return false;
  }
  if (device) {
    line.Target.assign(arg);
    return true;
  }
  const PString exact = HostPathName(arg);
  const bool exists = IoError == 0;
  IoError = 0;
  if (exists) {
    // Reading the attributes may set IoError, so it is cleared on both ways out.
    if (GetFileAttr(exact) & AttrDirectory) {
      why = "TARGET " + arg + " is a directory";
      IoError = 0;
      return false;
    }
    IoError = 0;
    line.Target = exact;
    return true;
  }
  // Comes after the lookup, so that an existing file with such a name is still accepted as a
  // target.
  if (HoldsControlCharacter(leaf)) {
    why = "TARGET holds a control character, which no file name should";
    return false;
  }
  const std::string dosDir = DosDirectory(dir);
  if (mask) {
    const std::string target = dosDir + ForDos(leaf);
    if (!Fits(target, "TARGET", why)) return false;
    line.Target.assign(target);
    return true;
  }
  // A new file, named as the user spelled it.
  PString named = NameForNew(dosDir, leaf);
  // IoError was cleared above, so a code here comes from making the name, and named is used only
  // without one.
  if (IoError == 0) {
    line.Target = named;
    return true;
  }
  IoError = 0;
  // A directory that does not exist: the run reports it at the target.
  const std::string target = dosDir + ForDos(leaf);
  if (!Fits(target, "TARGET", why)) return false;
  line.Target.assign(target);
  return true;
}

}  // namespace

// On failure bytes keeps what was decoded before the bad escape, so the result must be checked
// before they are used.
bool DecodeEscapes(std::string_view text, std::string& bytes, std::string& why) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
    // Steps onto the character after the backslash, which must exist before the switch reads it.
    if (++i == text.size()) {
      why = "a lone \\ at the end (\\\\ stands for one)";
      return false;
    }
    switch (text[i]) {
      case 'r':
        bytes.push_back('\r');
        break;
      case 'n':
        bytes.push_back('\n');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case '\\':
        bytes.push_back('\\');
        break;
      case 'x': {
        // A missing digit counts as a wrong one, so the text may end anywhere. "\x41" gives 4 * 16
        // + 1 = 65, an "A"; a third digit would be plain text. Adding 2 leaves i on the last
        // digit, and the loop moves past it.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          why = "\\x takes two hex digits";
          return false;
        }
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        why = std::string("unknown escape \\") + text[i];
        return false;
    }
  }
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& why) {
  // The pointers refer to the strings in args, which stays unchanged throughout.
  std::vector<const std::string*> operands;
  std::optional<std::string> target;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument and a lone "-" are operands, which lets REPLACE be empty. A text such as
    // "-old" needs "--" before it.
    if (!options || a.size() < 2 || a[0] != '-') {
      operands.push_back(&a);
    } else if (a == "--") {
      options = false;
    } else if (a == "-t" || a == "--target") {
      // The next argument is taken whatever it looks like, even with a leading "-". When a target
      // is given more than once, the last one counts.
      if (++i == args.size()) {
        why = "option " + a + " takes a TARGET";
        return false;
      }
      target = args[i];
    } else if (a.rfind("--target=", 0) == 0) {
      // The 9 is the length of "--target=". An empty value still counts as given, and TakeTarget
      // refuses it.
      target = a.substr(9);
    } else if (a.rfind("-t", 0) == 0) {
      // The exact "-t" was handled above, so text follows here: "-tout.txt" gives "out.txt".
      target = a.substr(2);
    } else {
      why = "unknown option " + a;
      return false;
    }
  }
  if (operands.size() < 3) {
    why = std::to_string(operands.size()) + (operands.size() == 1 ? " argument" : " arguments") +
          ", SEARCH REPLACE FILE... expected";
    return false;
  }
  if (!TakeText(*operands[0], "SEARCH", 1, line.Search, why) ||
      !TakeText(*operands[1], "REPLACE", 0, line.Replacement, why))
    return false;
  line.Files.clear();
  for (std::size_t i = 2; i < operands.size(); ++i) {
    FileArgument file;
    if (!TakeFile(*operands[i], file, why)) return false;
    line.Files.push_back(std::move(file));
  }
  // Taken last, because whether a plain target name will do depends on the number of files.
  return !target || TakeTarget(*target, line.Files.size(), line, why);
}

CommandLine CommandLineOrUsage(const std::vector<std::string>& args) {
  CommandLine line;
  std::string why;
  if (ParseCommandLine(args, line, why)) return line;
  platform::WriteStandardError("zorvane: " + platform::charset::MessageForHost(why) +
                               "\n"
                               "Usage: zorvane [-t TARGET] SEARCH REPLACE FILE...\n"
                               "Try 'zorvane --help' for more information.\n");
  // Halt ends the process or throws, so no half-filled line reaches the caller.
  platform::Halt(kWrongArguments);
}

Answers TypedInHostSet(Answers typed) {
  typed.Search.assign(platform::charset::TextForHost(typed.Search));
  typed.Replacement.assign(platform::charset::TextForHost(typed.Replacement));
  return typed;
}

void SetAnswers(const Answers& answers) {
  Replacer.SearchText = answers.Search;
  Replacer.ReplaceText = answers.Replacement;
  Replacer.SourceMask = answers.SourceMask;
  Replacer.TargetMask = answers.TargetMask;
  // The mask is in code page 866, so its name and extension are converted to the host's bytes.
  Replacer.TargetLeaf =
      platform::charset::TextForHost(PathPart(answers.TargetMask, PartName | PartExt));
}

void SetCommandLine(const CommandLine& line) {
  Replacer.SearchText = line.Search;
  Replacer.ReplaceText = line.Replacement;
  Replacer.Files = line.Files;
  Replacer.TargetGiven = line.TargetGiven;
  Replacer.Target = line.Target;
  Replacer.TargetShown = line.TargetShown;
  std::string_view dir, leaf;
  // Splits the target as typed and not its DOS form, so both parts stay in the host's bytes:
  // "out/new.txt" gives the leaf "new.txt" and the directory "out/". Without a target both are
  // empty. They are stored as copies because the views point into line.
  SplitPath(line.TargetShown, dir, leaf);
  Replacer.TargetLeaf = std::string(leaf);
  Replacer.TargetShownDir = std::string(dir);
}
