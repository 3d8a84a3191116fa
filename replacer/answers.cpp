// The answers from the command line, their escapes, and the step that makes
// them the run's.
#include "replacer/answers.h"

#include <optional>
#include <string>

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
  if (!DecodeEscapes(arg, bytes, problem)) {
    why = std::string(what) + ": " + problem;
    return false;
  }
  if (bytes.size() < least) {
    why = std::string(what) + " is empty";
    return false;
  }
  // Counted as the dialogue counts them: in characters of code page 866,
  // where the bytes are text of the host's set.
  std::string dos;
  using platform::charset::Outcome;
  const std::size_t length = platform::charset::HostToDos(bytes, dos, '?') == Outcome::Converted
                                 ? dos.size()
                                 : bytes.size();
  if (length > kMaxTextLen) {
    why = std::string(what) + " holds " + std::to_string(length) + " characters, at most " +
          std::to_string(kMaxTextLen) + " will do";
    return false;
  }
  out.assign(bytes);
  return true;
}

bool TakeMask(std::string_view arg, const char* what, PString& out, std::string& why) {
  if (arg.empty()) {
    why = std::string(what) + " is empty";
    return false;
  }
  // A name as the DOS world spells it; one with a character that code page
  // 866 lacks is taken as it is given.
  const std::optional<std::string> dos = platform::charset::TailForDos(arg);
  const std::string_view name = dos ? std::string_view(*dos) : arg;
  if (name.size() > PString::kCapacity) {
    why = std::string(what) + " is longer than 255 characters";
    return false;
  }
  out = name;
  return true;
}

}  // namespace

bool DecodeEscapes(std::string_view text, std::string& bytes, std::string& why) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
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

bool ParseArguments(const std::vector<std::string>& args, Answers& answers, std::string& why) {
  if (args.size() < 3 || args.size() > 4) {
    why = std::to_string(args.size()) + (args.size() == 1 ? " argument" : " arguments") +
          ", 3 or 4 expected";
    return false;
  }
  return TakeText(args[0], "SEARCH", 1, answers.Search, why) &&
         TakeText(args[1], "REPLACE", 0, answers.Replacement, why) &&
         TakeMask(args[2], "SOURCE", answers.SourceMask, why) &&
         TakeMask(args.size() == 4 ? args[3] : args[2], "TARGET", answers.TargetMask, why);
}

Answers AnswersFromArguments(const std::vector<std::string>& args) {
  Answers answers;
  std::string why;
  if (ParseArguments(args, answers, why)) return answers;
  platform::WriteStandardError("zorvane: " + why +
                               "\n"
                               "Usage: zorvane SEARCH REPLACE SOURCE [TARGET]\n"
                               "Try 'zorvane --help' for more information.\n");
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
}
