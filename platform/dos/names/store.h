// Compact storage for the resolver's names: host names packed into one
// buffer and found through open-addressed hash indexes of 4-byte entry
// numbers, so that a directory of 100,000 entries costs a few megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::names {

constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

// A hash set of entry numbers. The owner hashes its entries and says which
// one a lookup wants; the index keeps only the numbers (probing by triangular
// steps over a power-of-two table, at most 90% full). Entries are never taken
// out: the owners mark theirs removed.
class IdIndex {
 public:
  // The first entry stored under hash that wanted(id) accepts, else kNoEntry.
  // Every entry stored under hash is offered, and some others too.
  template <class Wanted>
  std::uint32_t Find(std::size_t hash, Wanted&& wanted) const {
    if (slots_.empty()) return kNoEntry;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask, step = 1;; i = (i + step++) & mask) {
      const std::uint32_t id = slots_[i];
      if (id == kNoEntry) return kNoEntry;
      if (wanted(id)) return id;
    }
  }
  // Adds id, stored under hash; hashOf(other) tells the hash of each entry
  // stored before, for when the table grows.
  template <class HashOf>
  void Insert(std::uint32_t id, std::size_t hash, HashOf&& hashOf) {
    if ((count_ + 1) * 10 > slots_.size() * 9) {
      std::vector<std::uint32_t> old;
      old.swap(slots_);
      std::size_t size = 16;
      while ((count_ + 1) * 10 > size * 8) size *= 2;
      slots_.assign(size, kNoEntry);
      for (std::uint32_t o : old)
        if (o != kNoEntry) Place(o, hashOf(o));
    }
    Place(id, hash);
    ++count_;
  }

 private:
  void Place(std::uint32_t id, std::size_t hash);
  std::vector<std::uint32_t> slots_;  // kNoEntry where empty
  std::size_t count_ = 0;
};

// A byte buffer that grows by a quarter at a time, not by doubling, so that a
// large one wastes little.
void AppendBytes(std::vector<char>& buf, std::string_view s);

// The hash of a host name's key (HostKey: its code page 866 spelling as
// names are compared).
std::size_t FoldedHash(std::string_view name);
// True when the key of the host name is key.
bool FoldsTo(std::string_view name, std::string_view key);

// The host names of one directory, each with whether its DOS name is an alias
// (else it is its plain DOS name, PlainDosName). Entries are numbered from 0
// in the order they came; a removed one keeps its number until the store is
// compacted, which only Add does.
class NameStore {
 public:
  // Adds host, or takes back the entry it had; returns its number.
  std::uint32_t Add(std::string_view host, bool aliased);
  // Removes host when it is there.
  void Remove(std::string_view host);
  // The entry of host, else kNoEntry.
  std::uint32_t Find(std::string_view host) const;
  // Of the entries whose key is key (a MatchKey), the first in byte order.
  std::uint32_t FirstFolded(std::string_view key) const;
  // The entry without an alias whose key is key.
  std::uint32_t FindUnaliased(std::string_view key) const;

  std::string_view Host(std::uint32_t id) const {
    const Rec& r = recs_[id];
    return {bytes_.data() + r.at, r.len};
  }
  bool Aliased(std::uint32_t id) const { return recs_[id].aliased; }
  bool Live(std::uint32_t id) const { return recs_[id].live; }
  // Entry numbers run from 0 to End() - 1; removed ones among them.
  std::uint32_t End() const { return static_cast<std::uint32_t>(recs_.size()); }
  std::size_t Count() const { return live_; }

 private:
  struct Rec {
    std::uint32_t at;
    std::uint16_t len;
    bool aliased;
    bool live;
  };
  std::uint32_t FindAny(std::string_view host, std::size_t hash) const;
  void Compact();
  std::vector<char> bytes_;
  std::vector<Rec> recs_;
  IdIndex byFold_;  // every entry, removed ones too, under its folded hash
  std::size_t live_ = 0;
};

}  // namespace platform::names
