// The compact name storage: the hash index of entry numbers and the host
// names of one directory.
#include "store.h"

#include <array>
#include <functional>
#include <string_view>

#include "platform/runtime/charset.h"
#include "state.h"

namespace platform::names {

void IdIndex::Place(std::uint32_t id, std::size_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask, step = 1;
  while (slots_[i] != kNoEntry) i = (i + step++) & mask;
  slots_[i] = id;
}

void AppendBytes(std::vector<char>& buf, std::string_view s) {
  if (buf.size() + s.size() > buf.capacity())
    buf.reserve(std::max(buf.size() + s.size(), buf.capacity() + buf.capacity() / 4 + 256));
  buf.insert(buf.end(), s.begin(), s.end());
}

namespace {

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::size_t FoldedHash(std::string_view name) {
  // A name of ASCII is its own spelling in every host set: its key is made
  // in place, without a conversion.
  std::array<char, 256> buf;
  if (name.size() > buf.size() || !IsAscii(name))
    return std::hash<std::string_view>{}(HostKey(name));
  for (std::size_t i = 0; i < name.size(); ++i)
    buf[i] = static_cast<char>(MatchChar(static_cast<unsigned char>(name[i])));
  return std::hash<std::string_view>{}(std::string_view(buf.data(), name.size()));
}

// False when a host name cannot have the key: its ASCII characters,
// upper-cased, are not the key's in the same order, or the key is longer. No
// character of the host's set outside ASCII is one of ASCII in code page 866
// (nor is such a byte of a name taken byte for byte), and no character has
// more than one byte there. Most names of a directory are told apart so,
// without a conversion.
bool MayFoldTo(std::string_view name, std::string_view key) {
  if (key.size() > name.size()) return false;
  if (!charset::AsciiAsIs()) return true;
  std::size_t j = 0;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) continue;
    while (j < key.size() && static_cast<unsigned char>(key[j]) >= 0x80) ++j;
    if (j == key.size() || static_cast<char>(MatchChar(static_cast<unsigned char>(c))) != key[j])
      return false;
    ++j;
  }
  for (; j < key.size(); ++j)
    if (static_cast<unsigned char>(key[j]) < 0x80) return false;
  return true;
}

bool FoldsTo(std::string_view name, std::string_view key) {
  if (!IsAscii(name)) return MayFoldTo(name, key) && HostKey(name) == key;
  if (name.size() != key.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (static_cast<char>(MatchChar(static_cast<unsigned char>(name[i]))) != key[i]) return false;
  return true;
}

// --- NameStore ------------------------------------------------------------------

std::uint32_t NameStore::FindAny(std::string_view host, std::size_t hash) const {
  return byFold_.Find(hash, [&](std::uint32_t id) { return Host(id) == host; });
}

std::uint32_t NameStore::Find(std::string_view host) const {
  const std::uint32_t id = FindAny(host, FoldedHash(host));
  return id != kNoEntry && recs_[id].live ? id : kNoEntry;
}

std::uint32_t NameStore::FirstFolded(std::string_view key) const {
  std::uint32_t first = kNoEntry;
  byFold_.Find(std::hash<std::string_view>{}(key), [&](std::uint32_t id) {
    if (recs_[id].live && FoldsTo(Host(id), key) && (first == kNoEntry || Host(id) < Host(first)))
      first = id;
    return false;  // every one of them is looked at
  });
  return first;
}

std::uint32_t NameStore::FindUnaliased(std::string_view key) const {
  return byFold_.Find(std::hash<std::string_view>{}(key), [&](std::uint32_t id) {
    return recs_[id].live && !recs_[id].aliased && FoldsTo(Host(id), key);
  });
}

std::uint32_t NameStore::Add(std::string_view host, bool aliased) {
  const std::size_t hash = FoldedHash(host);
  std::uint32_t id = FindAny(host, hash);
  if (id == kNoEntry) {
    // Removed entries are dropped once they outnumber the live ones.
    if (recs_.size() - live_ > live_ + 256) {
      Compact();
      return Add(host, aliased);
    }
    id = static_cast<std::uint32_t>(recs_.size());
    recs_.push_back(Rec{static_cast<std::uint32_t>(bytes_.size()),
                        static_cast<std::uint16_t>(host.size()), aliased, false});
    AppendBytes(bytes_, host);
    byFold_.Insert(id, hash, [&](std::uint32_t o) { return FoldedHash(Host(o)); });
  }
  Rec& r = recs_[id];
  r.aliased = aliased;
  if (!r.live) ++live_;
  r.live = true;
  return id;
}

void NameStore::Remove(std::string_view host) {
  const std::uint32_t id = Find(host);
  if (id == kNoEntry) return;
  recs_[id].live = false;
  --live_;
}

void NameStore::Compact() {
  NameStore fresh;
  fresh.bytes_.reserve(bytes_.size() / 2);
  fresh.recs_.reserve(live_ + 256);
  for (std::uint32_t id = 0; id < End(); ++id)
    if (recs_[id].live) fresh.Add(Host(id), recs_[id].aliased);
  *this = std::move(fresh);
}

}  // namespace platform::names
