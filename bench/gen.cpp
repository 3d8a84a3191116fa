// Seeded generator of the benchmark data: ASCII text lines of 10 to 200
// characters with mixed LF and CR LF endings, with chosen needles planted at a
// chosen mean spacing, as one big file, a file with an exact number of one
// needle, a directory of small files, or a mostly sparse file.
//
// The output depends only on the arguments: the random numbers come from our
// own splitmix64, not from a library distribution.
//
//   bench_gen text    OUT MIB SEED NEEDLE:GAP...
//   bench_gen exact   OUT COUNT SEED NEEDLE:GAP...   (COUNT copies of the first needle)
//   bench_gen small   DIR FILES SEED NEEDLE:GAP...   (files of 1 to 4 KiB, f0000001.txt ...)
//   bench_gen sparse  OUT GIB SEED NEEDLE:GAP...     (64 KiB of text every 256 MiB, holes between)
//   bench_gen log     OUT MIB SEED NEEDLE:GAP...     (a service's log: a time stamp, a level,
//                                                    a message on each LF-ended line)
//   bench_gen period  OUT MIB PERIOD [LENGTH]        (lines of LENGTH bytes, 199 unless given,
//                                                    repeating PERIOD, each ended by LF)
//
// A needle is given as NEEDLE:GAP, GAP being the mean distance in bytes between
// two planted copies. Every command prints how many copies of each needle it
// planted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Rng {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, n).
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }
  // A number in [lo, hi].
  std::uint32_t Between(std::uint32_t lo, std::uint32_t hi) { return lo + Below(hi - lo + 1); }
};

struct Needle {
  std::string text;
  std::uint64_t meanGap = 0;
  std::uint64_t nextAt = 0;  // stream offset at or after which the next copy goes in
  std::uint64_t planted = 0;
  std::uint64_t limit = UINT64_MAX;  // plant no more than this many
};

// Makes lines of text with the needles planted at their spacing.
class TextMaker {
 public:
  TextMaker(std::uint64_t seed, std::vector<Needle> needles)
      : rng_{seed}, needles_(std::move(needles)) {
    for (int i = 0; i < 600; ++i) vocabulary_.push_back(MakeWord());
    for (auto& n : needles_) n.nextAt = Gap(n);
  }

  // Appends one line with its terminator to out.
  void Line(std::string& out) {
    const std::size_t target = rng_.Between(10, 200);
    const std::size_t start = out.size();
    auto length = [&] { return out.size() - start; };
    while (length() < target) {
      if (length() > 0) {
        if (target - length() < 2) {
          Letters(out, target - length());
          break;
        }
        out.push_back(' ');
      }
      const std::size_t room = target - length();
      if (Needle* n = Due(offset_ + length()); n && n->text.size() <= room) {
        out += n->text;
        ++n->planted;
        n->nextAt = offset_ + length() + Gap(*n);
        continue;
      }
      const std::string_view word =
          vocabulary_[rng_.Below(static_cast<std::uint32_t>(vocabulary_.size()))];
      if (word.size() > room) {
        Letters(out, room);
        break;
      }
      const std::size_t at = out.size();
      out += word;
      if (rng_.Below(10) == 0 && out[at] >= 'a') out[at] = static_cast<char>(out[at] - 'a' + 'A');
      static constexpr std::string_view kMarks = ",.;:!?";
      if (length() < target && rng_.Below(8) == 0) out.push_back(kMarks[rng_.Below(kMarks.size())]);
    }
    if (rng_.Below(10) < 3) out.push_back('\r');
    out.push_back('\n');
    offset_ += out.size() - start;
  }

  const std::vector<Needle>& needles() const { return needles_; }
  // The stream offset of the next line; lets a caller start a fresh stream position.
  void Skip(std::uint64_t bytes) { offset_ += bytes; }

 private:
  std::string MakeWord() {
    static constexpr std::string_view kVowels = "aeiouy";
    static constexpr std::string_view kConsonants = "bcdfghjklmnpqrstvwxz";
    std::string w;
    const std::uint32_t len = rng_.Between(1, 10);
    bool vowel = rng_.Below(2) == 0;
    for (std::uint32_t i = 0; i < len; ++i) {
      w.push_back(vowel ? kVowels[rng_.Below(kVowels.size())]
                        : kConsonants[rng_.Below(kConsonants.size())]);
      vowel = rng_.Below(4) == 0 ? vowel : !vowel;
    }
    if (rng_.Below(25) == 0) w = std::to_string(rng_.Below(100000));
    return w;
  }

  std::uint64_t Gap(const Needle& n) {
    const std::uint64_t g = n.meanGap * 2;
    return 1 + (g > 1 ? rng_.Next() % (g - 1) : 0);
  }

  Needle* Due(std::uint64_t at) {
    for (auto& n : needles_)
      if (n.planted < n.limit && at >= n.nextAt) return &n;
    return nullptr;
  }

  void Letters(std::string& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>('a' + rng_.Below(26)));
  }

  Rng rng_;
  std::vector<Needle> needles_;
  std::vector<std::string> vocabulary_;
  std::uint64_t offset_ = 0;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_gen: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void WriteAll(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("write " + name);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

int Create(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail("create " + name);
  return fd;
}

void Close(int fd, const std::string& name) {
  if (::close(fd) != 0) Fail("close " + name);
}

std::uint64_t Number(std::string_view s, const char* what) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) {
    std::fprintf(stderr, "bench_gen: bad %s: %.*s\n", what, static_cast<int>(s.size()), s.data());
    std::exit(2);
  }
  return v;
}

std::vector<Needle> Needles(int argc, char** argv, int first) {
  std::vector<Needle> out;
  for (int i = first; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const std::size_t colon = arg.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
      std::fprintf(stderr, "bench_gen: needle must be NEEDLE:GAP, got %s\n", argv[i]);
      std::exit(2);
    }
    Needle n;
    n.text = std::string(arg.substr(0, colon));
    n.meanGap = Number(arg.substr(colon + 1), "gap");
    out.push_back(std::move(n));
  }
  return out;
}

void Report(const std::vector<Needle>& needles) {
  for (const auto& n : needles)
    std::printf("%s\t%llu\n", n.text.c_str(), static_cast<unsigned long long>(n.planted));
}

// One file of about mib MiB, ending on a line end.
void Text(const std::string& name, std::uint64_t mib, TextMaker& maker) {
  const std::uint64_t want = mib << 20;
  const int fd = Create(name);
  std::string buf;
  std::uint64_t done = 0;
  while (done < want) {
    maker.Line(buf);
    if (buf.size() >= (1u << 20) || done + buf.size() >= want) {
      WriteAll(fd, buf, name);
      done += buf.size();
      buf.clear();
    }
  }
  Close(fd, name);
}

// Lines until the needle has been planted exactly count times.
void Exact(const std::string& name, std::uint64_t count, std::uint64_t seed, Needle needle) {
  needle.limit = count;
  TextMaker maker(seed, {needle});
  const int fd = Create(name);
  std::string buf;
  while (maker.needles()[0].planted < count) {
    maker.Line(buf);
    if (buf.size() >= (1u << 20)) {
      WriteAll(fd, buf, name);
      buf.clear();
    }
  }
  WriteAll(fd, buf, name);
  Close(fd, name);
  Report(maker.needles());
}

void Small(const std::string& dir, std::uint64_t files, TextMaker& maker, Rng& rng) {
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir " + dir);
  char name[32];
  std::string buf;
  for (std::uint64_t i = 1; i <= files; ++i) {
    std::snprintf(name, sizeof name, "/f%07llu.txt", static_cast<unsigned long long>(i));
    const std::size_t size = rng.Between(1024, 4096);
    buf.clear();
    while (buf.size() < size) maker.Line(buf);
    // Cut at the last line end at or before the size, keeping at least one line.
    std::size_t cut = buf.rfind('\n', size - 1);
    if (cut == std::string::npos || cut + 1 < 1024) cut = buf.find('\n', size - 1);
    buf.resize(cut + 1);
    const std::string path = dir + name;
    const int fd = Create(path);
    WriteAll(fd, buf, path);
    Close(fd, path);
  }
}

// A file of gib GiB: 64 KiB of text lines at every 256 MiB, holes between.
void Sparse(const std::string& name, std::uint64_t gib, TextMaker& maker) {
  const std::uint64_t size = gib << 30;
  const std::uint64_t step = 256ull << 20;
  const int fd = Create(name);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) Fail("truncate " + name);
  std::string buf;
  for (std::uint64_t at = 0; at < size; at += step) {
    buf.clear();
    while (buf.size() < (64u << 10)) maker.Line(buf);
    if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) Fail("seek " + name);
    WriteAll(fd, buf, name);
    maker.Skip(step - buf.size());
  }
  Close(fd, name);
}

// A service's log: a time stamp 10 to 20 ms after the last one, a level, a
// worker and a message of a few words, a needle planted at its spacing in
// place of a word.
void Log(const std::string& name, std::uint64_t mib, std::uint64_t seed,
         std::vector<Needle>& needles) {
  static constexpr std::string_view kLevels[] = {"INFO ", "INFO ", "INFO ",
                                                 "DEBUG", "WARN ", "ERROR"};
  static constexpr std::string_view kWords[] = {
      "request", "done",    "in",      "ms",     "user",    "session", "opened", "closed",
      "cache",   "miss",    "hit",     "for",    "key",     "queue",   "length", "retry",
      "after",   "backend", "replied", "status", "200",     "404",     "503",    "bytes",
      "sent",    "to",      "client",  "from",   "handler", "took",    "slow",   "query"};
  Rng rng{seed};
  for (auto& n : needles) n.nextAt = 1 + rng.Next() % (2 * n.meanGap);
  const std::uint64_t want = mib << 20;
  const int fd = Create(name);
  std::string buf;
  std::uint64_t done = 0;
  std::uint64_t ms = 0;
  char stamp[64];
  while (done < want) {
    ms += rng.Between(10, 20);
    const std::uint64_t s = ms / 1000;
    std::snprintf(stamp, sizeof stamp, "2026-03-%02u %02u:%02u:%02u.%03u ",
                  static_cast<unsigned>(14 + s / 86400 % 14), static_cast<unsigned>(s / 3600 % 24),
                  static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60),
                  static_cast<unsigned>(ms % 1000));
    buf += stamp;
    buf += kLevels[rng.Below(6)];
    buf += " worker-" + std::to_string(rng.Below(16)) + ":";
    for (std::uint32_t w = rng.Between(4, 12); w > 0; --w) {
      buf.push_back(' ');
      const std::uint64_t at = done + buf.size();
      Needle* due = nullptr;
      for (auto& n : needles)
        if (at >= n.nextAt) due = &n;
      if (due) {
        buf += due->text;
        ++due->planted;
        due->nextAt = at + 1 + rng.Next() % (2 * due->meanGap);
      } else if (rng.Below(6) == 0) {
        buf += std::to_string(rng.Below(100000));
      } else {
        buf += kWords[rng.Below(std::size(kWords))];
      }
    }
    buf.push_back('\n');
    if (buf.size() >= (1u << 20) || done + buf.size() >= want) {
      WriteAll(fd, buf, name);
      done += buf.size();
      buf.clear();
    }
  }
  Close(fd, name);
}

// Lines of `length` bytes repeating period, each ended by LF: a text made to
// defeat a searcher's filter.
void Period(const std::string& name, std::uint64_t mib, std::string_view period,
            std::uint64_t length) {
  std::string line;
  while (line.size() < length) line += period;
  line.resize(length);
  line.push_back('\n');
  std::string block;
  while (block.size() < (1u << 20)) block += line;
  const std::uint64_t lines = (mib << 20) / line.size();
  const std::uint64_t perBlock = block.size() / line.size();
  const int fd = Create(name);
  for (std::uint64_t done = 0; done < lines; done += perBlock)
    WriteAll(fd, std::string_view(block).substr(0, std::min(perBlock, lines - done) * line.size()),
             name);
  Close(fd, name);
}

void Usage() {
  std::fputs(
      "usage: bench_gen text OUT MIB SEED NEEDLE:GAP...\n"
      "       bench_gen exact OUT COUNT SEED NEEDLE:GAP\n"
      "       bench_gen small DIR FILES SEED NEEDLE:GAP...\n"
      "       bench_gen sparse OUT GIB SEED NEEDLE:GAP...\n"
      "       bench_gen log OUT MIB SEED NEEDLE:GAP...\n"
      "       bench_gen period OUT MIB PERIOD [LENGTH]\n",
      stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) Usage();
  const std::string_view cmd = argv[1];
  const std::string out = argv[2];
  const std::uint64_t amount = Number(argv[3], "amount");
  if (cmd == "period") {
    if ((argc != 5 && argc != 6) || !*argv[4]) Usage();
    const std::uint64_t length = argc == 6 ? Number(argv[5], "line length") : 199;
    if (length == 0 || length > (1u << 20)) Usage();
    Period(out, amount, argv[4], length);
    return 0;
  }
  const std::uint64_t seed = Number(argv[4], "seed");
  std::vector<Needle> needles = Needles(argc, argv, 5);
  if (cmd == "text") {
    TextMaker maker(seed, needles);
    Text(out, amount, maker);
    Report(maker.needles());
  } else if (cmd == "exact") {
    if (needles.size() != 1) Usage();
    Exact(out, amount, seed, needles[0]);
  } else if (cmd == "small") {
    TextMaker maker(seed, needles);
    Rng rng{seed ^ 0x5A5A5A5A5A5A5A5AULL};
    Small(out, amount, maker, rng);
    Report(maker.needles());
  } else if (cmd == "sparse") {
    TextMaker maker(seed, needles);
    Sparse(out, amount, maker);
    Report(maker.needles());
  } else if (cmd == "log") {
    Log(out, amount, seed, needles);
    Report(needles);
  } else {
    Usage();
  }
  return 0;
}
