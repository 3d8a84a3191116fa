// The 8.3 aliases of host names that do not fit, handed out for good for the
// run, and the tunnels: the host name and owner of a file that was erased or
// renamed away, for the file made next under its DOS name.
#include <algorithm>
#include <string>
#include <string_view>

#include "name_state.h"

namespace platform {

namespace {

using names::IsDosNameChar;

// The parts an alias is made of: up to six valid characters of the base and up
// to three of the last extension, leading dots dropped.
void AliasParts(std::string_view host, std::string& base, std::string& ext) {
  while (!host.empty() && host.front() == '.') host.remove_prefix(1);
  std::size_t dot = host.rfind('.');
  std::string_view b = dot == std::string_view::npos ? host : host.substr(0, dot);
  std::string_view e = dot == std::string_view::npos ? std::string_view{} : host.substr(dot + 1);
  base.clear();
  ext.clear();
  for (char ch : b) {
    unsigned char u = FoldChar(static_cast<unsigned char>(ch));
    if (IsDosNameChar(u) && base.size() < 6) base.push_back(static_cast<char>(u));
  }
  for (char ch : e) {
    unsigned char u = FoldChar(static_cast<unsigned char>(ch));
    if (IsDosNameChar(u) && ext.size() < 3) ext.push_back(static_cast<char>(u));
  }
}

std::string AliasText(const std::string& base, const std::string& ext, unsigned n) {
  std::string num = "~" + std::to_string(n);
  std::string a = base.substr(0, 8 - std::min<std::size_t>(num.size(), 8));
  a += num;
  if (!ext.empty()) a += "." + ext;
  return a;
}

}  // namespace

namespace names {

// True when dos may not be handed to another host name in t.
bool Taken(const NameTable& t, const AliasMemory& mem, const std::string& dos) {
  return t.dosToHost.count(dos) != 0 || mem.aliasToHost.count(dos) != 0;
}

// A new alias for host: the lowest number its stem has free, for good.
std::string NewAlias(const NameTable& t, AliasMemory& mem, const std::string& host) {
  std::string base, ext;
  AliasParts(host, base, ext);
  std::string stem = base + "." + ext;
  unsigned& first = mem.firstFree[stem];
  if (first == 0) first = 1;
  while (mem.aliasToHost.count(AliasText(base, ext, first))) ++first;
  unsigned n = first;
  std::string alias;
  for (;; ++n) {
    alias = AliasText(base, ext, n);
    if (!Taken(t, mem, alias)) break;
  }
  mem.hostToAlias[host] = alias;
  mem.aliasToHost[alias] = host;
  return alias;
}

void Insert(NameTable& t, const std::string& host, const std::string& dos) {
  t.hostToDos[host] = dos;
  t.dosToHost[dos] = host;
  std::vector<std::string>& same = t.folded[FoldName(host)];
  same.insert(std::lower_bound(same.begin(), same.end(), host), host);
}

// The DOS name a host entry gets when it joins t: the alias it had before in
// this run, else its own upper-case name when that fits 8.3 and is free, else
// a new alias.
std::string NameForNew(NameTable& t, AliasMemory& mem, const std::string& host) {
  auto it = mem.hostToAlias.find(host);
  if (it != mem.hostToAlias.end()) return it->second;
  std::string upper = FoldName(host);
  if (IsValidDosName(upper) && !Taken(t, mem, upper)) return upper;
  return NewAlias(t, mem, host);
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
