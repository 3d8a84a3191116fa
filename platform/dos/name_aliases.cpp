// The 8.3 aliases of host names that do not fit, handed out for good for the
// run, and the tunnels: the host name and owner of a file that was erased or
// renamed away, for the file made next under its DOS name.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "name_state.h"

namespace platform {

namespace {

using names::IsDosNameChar;

// The parts an alias is made of: up to six valid characters of the base and up
// to three of the last extension, leading dots dropped.
struct AliasParts {
  char base[6];
  char ext[3];
  std::uint8_t baseLen = 0, extLen = 0;
  explicit AliasParts(std::string_view host) {
    while (!host.empty() && host.front() == '.') host.remove_prefix(1);
    std::size_t dot = host.rfind('.');
    std::string_view b = dot == std::string_view::npos ? host : host.substr(0, dot);
    std::string_view e = dot == std::string_view::npos ? std::string_view{} : host.substr(dot + 1);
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

// An alias: up to 8 characters (more only for numbers of 8 digits), '.',
// and up to 3.
struct AliasText {
  char text[16];
  std::uint8_t len = 0;
  AliasText(const AliasParts& p, unsigned n) {
    char num[12] = {'~'};
    const auto numLen =
        static_cast<std::size_t>(std::to_chars(num + 1, num + sizeof num, n).ptr - num);
    // The base gives way to the number; a number of eight characters or
    // more leaves none of it.
    const std::size_t keep = numLen >= 8 ? 0 : std::min<std::size_t>(p.baseLen, 8 - numLen);
    std::memcpy(text, p.base, keep);
    std::memcpy(text + keep, num, numLen);
    len = static_cast<std::uint8_t>(keep + numLen);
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

namespace {

// The number of an alias: the digits after the last '~' of its name part;
// 0 when it has none.
unsigned AliasNumber(std::string_view alias) {
  const std::string_view name = alias.substr(0, alias.find('.'));
  const std::size_t tilde = name.rfind('~');
  unsigned n = 0;
  if (tilde == std::string_view::npos) return 0;
  const auto [end, ec] = std::from_chars(name.data() + tilde + 1, name.data() + name.size(), n);
  return ec == std::errc() && end == name.data() + name.size() ? n : 0;
}

}  // namespace

std::string_view AliasMemory::HostOf(std::string_view alias) const {
  // Only a host given the alias's number can hold it: the others are passed
  // over without making their aliases.
  const unsigned n = AliasNumber(alias);
  if (n == 0) return {};
  const std::uint32_t id = byAlias_.Find(HashOf(alias), [&](std::uint32_t id) {
    return recs_[id].n == n && AliasText(AliasParts(Host(id)), n).view() == alias;
  });
  return id == kNoEntry ? std::string_view() : Host(id);
}

void AliasMemory::Remember(std::string_view host, unsigned n) {
  // No host name is longer than 255 bytes, and no alias number has more
  // than seven digits.
  if (host.empty() || host.size() > 255 || n >= (1u << 24) || HasAliasFor(host)) return;
  const auto id = static_cast<std::uint32_t>(recs_.size());
  if (recs_.size() == recs_.capacity()) recs_.reserve(recs_.size() + recs_.size() / 4 + 64);
  recs_.push_back(
      Rec{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(host.size()), n});
  AppendBytes(bytes_, host);
  byHost_.Insert(id, HashOf(host), [&](std::uint32_t o) { return HashOf(Host(o)); });
  byAlias_.Insert(id, HashOf(AliasText(AliasParts(host), n).view()), [&](std::uint32_t o) {
    return HashOf(AliasText(AliasParts(Host(o)), recs_[o].n).view());
  });
}

// --- names in a table ---------------------------------------------------------------

// True when dos may not be handed to another host name in t. Every alias t
// lists is one mem holds, so t is asked only for names without one.
bool Taken(const NameTable& t, const AliasMemory& mem, std::string_view dos) {
  return t.Names().FindUnaliased(dos) != kNoEntry || mem.Has(dos);
}

// A new alias for host: the lowest number its stem has free, for good.
std::string NewAlias(const NameTable& t, AliasMemory& mem, const std::string& host) {
  const AliasParts parts(host);
  const std::string stem = parts.Stem();
  // A stem that has given one alias or none keeps no number: it starts at 1.
  auto kept = mem.firstFree.find(stem);
  unsigned first = kept == mem.firstFree.end() ? 1 : kept->second;
  while (mem.Has(AliasText(parts, first).view())) ++first;
  if (first > 1) mem.firstFree[stem] = first;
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
  std::string upper = FoldName(host);
  if (IsValidDosName(upper) && !Taken(t, mem, upper)) {
    t.ChangeNames().Add(host, false);
    return;
  }
  NewAlias(t, mem, host);
  t.ChangeNames().Add(host, true);
}

std::string DosNameIn(const NameStore& store, const AliasMemory& mem, std::uint32_t id) {
  return store.Aliased(id) ? mem.AliasOf(store.Host(id)) : FoldName(store.Host(id));
}

std::uint32_t FindDos(const NameTable& t, std::string_view dos) {
  const NameStore& s = t.Names();
  std::uint32_t id = s.FindUnaliased(dos);
  if (id != kNoEntry || !t.aliases) return id;
  const std::string_view host = t.aliases->HostOf(dos);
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
