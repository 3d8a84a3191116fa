// EditLine on the fake terminal, driven key by key. With keys from a known
// set, the string and the index after every key follow a plain model of the
// editor (insert and overwrite mode, the cursor keys, Del, Backspace, the
// clearing keys); with raw terminal bytes, the index stays within 1..MaxLen,
// the cursor on the field's row, and the string within MaxLen at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "conlib/editor.h"
#include "conlib/keyboard.h"
#include "conlib/screen.h"
#include "fuzz_support.h"
#include "platform/runtime/interrupts.h"
#include "platform/testing/fake_terminal.h"

namespace {

enum class K { Char, Left, Right, Home, End, Ins, Del, Back, Clear, Other };

struct Key {
  K kind;
  std::string bytes;
  char ch = 0;
};

Key KnownKey(std::uint8_t sel, std::uint8_t arg) {
  switch (sel % 14) {
    case 0:
      return {K::Left, "\x1b[D"};
    case 1:
      return {K::Right, "\x1b[C"};
    case 2:
      return {K::Home, "\x1b[H"};
    case 3:
      return {K::End, "\x1b[F"};
    case 4:
      return {K::Ins, "\x1b[2~"};
    case 5:
      return {K::Del, "\x1b[3~"};
    case 6:
      return {K::Back, "\x7f"};
    case 7:
      return {K::Clear, "\x0e"};  // Ctrl+N
    case 8:
      return {K::Clear, "\x04"};  // Ctrl+D
    case 9:
      return {K::Clear, std::string(1, '\0')};  // Ctrl+Space
    case 10:
      return {K::Other, "\x1bOP"};  // F1: no effect
    case 11:
      return {K::Char, "\t", '\t'};
    default: {
      char c = static_cast<char>(0x20 + arg % 0x5F);  // printable ASCII
      return {K::Char, std::string(1, c), c};
    }
  }
}

// The editor as its rules say.
struct Model {
  std::string s;
  unsigned maxLen;
  unsigned index = 1;
  bool insert = true;

  void Apply(const Key& k) {
    switch (k.kind) {
      case K::Left:
        if (index > 1) --index;
        break;
      case K::Right:
        if (index < maxLen && index <= s.size()) ++index;
        break;
      case K::Home:
        index = 1;
        break;
      case K::End:
        index = std::min<unsigned>(static_cast<unsigned>(s.size()) + 1, maxLen);
        break;
      case K::Ins:
        insert = !insert;
        break;
      case K::Del:
        if (insert) {
          if (index <= s.size()) s.erase(index - 1, 1);
        } else {
          if (index <= s.size()) s[index - 1] = ' ';
          if (index < maxLen) ++index;
        }
        break;
      case K::Back:
        if (index > 1) {
          --index;
          if (index <= s.size()) {
            if (insert)
              s.erase(index - 1, 1);
            else
              s[index - 1] = ' ';
          }
        }
        break;
      case K::Clear:
        s.clear();
        index = 1;
        break;
      case K::Char:
        if (insert) {
          if (index > s.size())
            s += k.ch;
          else
            s.insert(index - 1, 1, k.ch);
          if (s.size() > 255) s.resize(255);
        } else if (index > s.size()) {
          if (s.size() < 255) s += k.ch;
        } else {
          s[index - 1] = k.ch;
        }
        if (index < maxLen) ++index;
        break;
      case K::Other:
        break;
    }
  }
};

struct Run {
  PString* s = nullptr;
  unsigned maxLen = 1;
  int originCol = 1, originRow = 1;
  std::vector<Key> keys;         // known-key mode
  std::vector<std::string> raw;  // raw mode
  bool known = true;
  std::size_t next = 0;
  Model model;
};
Run run;

void CheckField() {
  const int col = CursorColumn();
  fuzz::Check(CursorRow() == run.originRow, "the cursor left the field's row");
  fuzz::Check(col >= run.originCol && col <= run.originCol + static_cast<int>(run.maxLen) - 1,
              "the index left 1..MaxLen");
  if (run.known) {
    fuzz::Check(run.s->view() == run.model.s, "the string differs from the model", run.model.s);
    fuzz::Check(static_cast<unsigned>(col - run.originCol + 1) == run.model.index,
                "the index differs from the model");
  }
}

// Called whenever the editor waits for a key: checks, then the next key.
void NextKey() {
  if (run.known && run.next > 0) run.model.Apply(run.keys[run.next - 1]);
  CheckField();
  if (run.known) {
    if (run.next < run.keys.size()) {
      platform::FakeType(run.keys[run.next++].bytes);
      return;
    }
    platform::FakeType("\r");  // Enter ends the edit
    run.next = run.keys.size() + 1;
    return;
  }
  if (run.next < run.raw.size()) {
    platform::FakeType(run.raw[run.next++]);
    return;
  }
  platform::FakeEndInput();  // key reads report Esc, which ends the edit
}

[[noreturn]] void Break() {
  throw fuzz::Halted{255};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.Byte();
  const unsigned prompt = in.Byte() % 11;
  const unsigned maxLen = 1 + in.Byte() % (80 - prompt);
  const std::string_view initial = in.Take(in.Byte());

  platform::InstallFakeTerminal(80, 25);
  ConsoleInit();
  LastChar = 0x20;
  LastScan = 0;
  LastKeyIsChar = 1;
  ShiftState = ShiftStateRecord{};
  platform::SetVector(0x23, &Break);
  platform::SetBreakChecking(true);
  platform::ClearBreak();

  run = Run{};
  run.known = !(flags & 1);
  run.maxLen = maxLen;
  WriteStr(std::string(prompt, '>'));
  run.originCol = CursorColumn();
  run.originRow = CursorRow();
  PString s;
  if (run.known) {
    for (char c : initial)
      s.push_back(static_cast<char>(0x20 + static_cast<unsigned char>(c) % 0x5F));
    while (in.Left() >= 2) {
      std::uint8_t sel = in.Byte();
      run.keys.push_back(KnownKey(sel, in.Byte()));
    }
  } else {
    s.assign(initial);
    while (in.Left() > 0) {
      std::string_view burst = in.Take(1 + in.Byte() % 8);
      if (!burst.empty()) run.raw.emplace_back(burst);
    }
  }
  run.s = &s;
  run.model = Model{std::string(s.view()), maxLen};
  platform::FakeOnWait(&NextKey);

  const std::uint16_t shape = GetCursorShape();
  try {
    EditLine(s, static_cast<std::uint8_t>(maxLen), std::string_view("\x00\x01\x00\x1c", 4));
  } catch (const fuzz::Halted&) {
    return 0;  // Ctrl-C or Ctrl-Break among the raw bytes: the program would end
  }
  fuzz::Check(s.size() <= maxLen, "the string is longer than MaxLen");
  fuzz::Check(GetCursorShape() == shape, "the cursor shape was not restored");
  if (run.known) {
    std::string want = run.model.s.substr(0, maxLen);
    fuzz::Check(s.view() == want, "the result differs from the model", want);
  }
  return 0;
}
