// The 8.3 aliases of host names that do not fit, and the tunnels: the host
// name and owner of a file that was erased or renamed away, for the file made
// next under its DOS name.
//
// An alias is made from the host name itself: up to three letters of its
// code page 866 spelling, '~' and four hex digits of a hash of its bytes, and
// up to three letters of its extension (REP~3F2A.TXT). So a name has the same
// alias in every run, whatever other files come and go. Only when two names of
// one directory would get one alias does the one later in byte order take a
// second hash of its own name (a third, and so on), so that its alias can
// change only when the name it met comes or goes. A directory so full of
// names of one stem that even the last of those hashes is taken falls back
// to counters (REPORT~1.TXT), the lowest its stem has free. An alias once
// handed out names its file for the rest of the run. Letters are upper-cased
// as in names that need no alias (ё stays).
#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "state.h"

namespace platform {

namespace {

using names::IsDosNameChar;

constexpr std::size_t kHashedBase = 3;
constexpr unsigned kHashes = names::kHashedAliases;

// The hash in an alias: 16 bits of the FNV-1a hash of the host name's bytes,
// followed for a later round by the round's number.
std::uint16_t NameHash(std::string_view host, unsigned round) {
  std::uint32_t h = 2166136261u;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 16777619u;
  };
  for (char c : host) mix(static_cast<unsigned char>(c));
  if (round > 0) mix(static_cast<unsigned char>(round));
  return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFF));
}

// The parts an alias is made of: up to six characters of the base and up to
// three of the last extension that DOS allows, leading dots dropped, from the
// name's code page 866 spelling, upper-cased as names are (a character that
// spelling lacks stands as '_').
struct AliasParts {
  char base[6];
  char ext[3];
  std::uint8_t baseLen = 0, extLen = 0;
  std::string_view host;
  explicit AliasParts(std::string_view hostName) : host(hostName) {
    std::string dos;
    DosSpelling(host, dos);
    std::string_view name = dos;
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    std::size_t dot = name.rfind('.');
    std::string_view b = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view e = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    for (std::size_t i = 0; i < b.size() && baseLen < sizeof base; ++i) {
      unsigned char u = FoldChar(static_cast<unsigned char>(b[i]));
      if (IsDosNameChar(u)) base[baseLen++] = static_cast<char>(u);
    }
    for (std::size_t i = 0; i < e.size() && extLen < sizeof ext; ++i) {
      unsigned char u = FoldChar(static_cast<unsigned char>(e[i]));
      if (IsDosNameChar(u)) ext[extLen++] = static_cast<char>(u);
    }
  }
  std::string Stem() const { return std::string(base, baseLen) + "." + std::string(ext, extLen); }
};

// An alias: up to 8 characters (more only for counters of 8 digits), '.',
// and up to 3. Numbers below kHashes are the hashed forms; from there on,
// the counters 1, 2, ...
struct AliasText {
  char text[16];
  std::uint8_t len = 0;
  AliasText(const AliasParts& p, unsigned n) {
    char tail[12] = {'~'};
    std::size_t tailLen = 1;
    std::size_t keep = 0;
    if (n < kHashes) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const std::uint16_t hash = NameHash(p.host, n);
      for (int shift = 12; shift >= 0; shift -= 4) tail[tailLen++] = kHex[(hash >> shift) & 0xF];
      keep = std::min<std::size_t>(p.baseLen, kHashedBase);
    } else {
      const unsigned counter = n - kHashes + 1;
      tailLen =
          static_cast<std::size_t>(std::to_chars(tail + 1, tail + sizeof tail, counter).ptr - tail);
      // The base gives way to the counter; one of eight characters or more
      // leaves none of it.
      keep = tailLen >= 8 ? 0 : std::min<std::size_t>(p.baseLen, 8 - tailLen);
    }
    std::memcpy(text, p.base, keep);
    std::memcpy(text + keep, tail, tailLen);
    len = static_cast<std::uint8_t>(keep + tailLen);
    if (p.extLen) {
      text[len++] = '.';
      std::memcpy(text + len, p.ext, p.extLen);
      len = static_cast<std::uint8_t>(len + p.extLen);
    }
  }
  std::string_view view() const { return {text, len}; }
};

std::size_t HashOf(std::string_view s) {
  return std::hash<std::string_view>{}(s);
}

// The key an alias is found by, ё and Ё as one letter.
std::string AliasKey(const AliasParts& p, unsigned n) {
  return MatchKey(AliasText(p, n).view());
}

}  // namespace

namespace names {

std::string AliasFor(std::string_view host, unsigned n) {
  return std::string(AliasText(AliasParts(host), n).view());
}

// --- AliasMemory ------------------------------------------------------------------

std::uint32_t AliasMemory::FindHost(std::string_view host) const {
  return byHost_.Find(HashOf(host), [&](std::uint32_t id) { return Host(id) == host; });
}

std::string AliasMemory::AliasOf(std::string_view host) const {
  const std::uint32_t id = FindHost(host);
  return id == kNoEntry ? std::string() : AliasFor(host, recs_[id].n);
}

std::string_view AliasMemory::HostOf(std::string_view alias) const {
  // No alias lacks its '~': any other name is passed over without a look.
  if (alias.find('~') == std::string_view::npos) return {};
  const std::string key = MatchKey(alias);
  const std::uint32_t id = byAlias_.Find(HashOf(key), [&](std::uint32_t id) {
    return AliasKey(AliasParts(Host(id)), recs_[id].n) == key;
  });
  return id == kNoEntry ? std::string_view() : Host(id);
}

void AliasMemory::Remember(std::string_view host, unsigned n) {
  // No host name is longer than 255 bytes, and no counter has more than
  // seven digits.
  if (host.empty() || host.size() > 255 || n >= (1u << 24) || HasAliasFor(host)) return;
  const auto id = static_cast<std::uint32_t>(recs_.size());
  if (recs_.size() == recs_.capacity()) recs_.reserve(recs_.size() + recs_.size() / 4 + 64);
  recs_.push_back(
      Rec{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(host.size()), n});
  AppendBytes(bytes_, host);
  byHost_.Insert(id, HashOf(host), [&](std::uint32_t o) { return HashOf(Host(o)); });
  byAlias_.Insert(id, HashOf(AliasKey(AliasParts(host), n)), [&](std::uint32_t o) {
    return HashOf(AliasKey(AliasParts(Host(o)), recs_[o].n));
  });
}

// --- names in a table ---------------------------------------------------------------

// True when dos may not be handed to another host name in t: a name without
// an alias or an alias handed out is one with the same key. Every alias t
// lists is one mem holds, so t is asked only for names without one.
bool Taken(const NameTable& t, const AliasMemory& mem, std::string_view dos) {
  const std::string key = MatchKey(dos);
  return t.Names().FindUnaliased(key) != kNoEntry || mem.Has(key);
}

bool TakeFirstHash(const NameTable& t, AliasMemory& mem, const std::string& host) {
  const AliasParts parts(host);
  if (Taken(t, mem, AliasText(parts, 0).view())) return false;
  mem.Remember(host, 0);
  return true;
}

// A new alias for host, for good: the first of its hashed forms that no other
// name of t holds, else the lowest counter its stem has free.
std::string NewAlias(const NameTable& t, AliasMemory& mem, const std::string& host) {
  const AliasParts parts(host);
  for (unsigned n = 0; n < kHashes; ++n) {
    if (Taken(t, mem, AliasText(parts, n).view())) continue;
    mem.Remember(host, n);
    return std::string(AliasText(parts, n).view());
  }
  const std::string stem = parts.Stem();
  // A stem that has given one counter or none keeps no number: it starts at
  // the first.
  auto kept = mem.firstFree.find(stem);
  unsigned first = kept == mem.firstFree.end() ? kHashes : kept->second;
  while (mem.Has(AliasText(parts, first).view())) ++first;
  if (first > kHashes) mem.firstFree[stem] = first;
  unsigned n = first;
  while (Taken(t, mem, AliasText(parts, n).view())) ++n;
  mem.Remember(host, n);
  return std::string(AliasText(parts, n).view());
}

void AddNew(NameTable& t, AliasMemory& mem, const std::string& host) {
  if (mem.HasAliasFor(host)) {
    t.ChangeNames().Add(host, true);
    return;
  }
  const std::string plain = PlainDosName(host);
  if (!plain.empty() && !Taken(t, mem, plain)) {
    t.ChangeNames().Add(host, false);
    return;
  }
  NewAlias(t, mem, host);
  t.ChangeNames().Add(host, true);
}

std::string DosNameIn(const NameStore& store, const AliasMemory& mem, std::uint32_t id) {
  if (store.Aliased(id)) return mem.AliasOf(store.Host(id));
  std::string dos;
  DosSpelling(store.Host(id), dos);
  return FoldName(dos);
}

std::uint32_t FindDos(const NameTable& t, std::string_view key) {
  const NameStore& s = t.Names();
  std::uint32_t id = s.FindUnaliased(key);
  if (id != kNoEntry || !t.aliases) return id;
  const std::string_view host = t.aliases->HostOf(key);
  if (host.empty()) return kNoEntry;
  id = s.Find(host);
  return id != kNoEntry && s.Aliased(id) ? id : kNoEntry;
}

}  // namespace names

using namespace names;

void RememberTunnel(const std::string& hostDir, const std::string& dosKey, const Tunnel& t) {
  DirStat st;
  int err = 0;
  if (dosKey.empty() || !(Checked(hostDir, st) || StatDir(hostDir, st, err))) return;
  resolver.tunnels[st.key][dosKey] = t;
}

}  // namespace platform
