#pragma once
// The list behind the particles: tens of thousands of small objects of one
// kind, walked once a frame. They are held by value, one after the other,
// so that the walk reads memory in order instead of following a pointer to
// each object. Otherwise it keeps ObjectList's rules: new objects go to the
// end, a walk goes from first to last, and the visited object (or any
// other) may remove itself during the walk without disturbing it; removal
// only clears the slot, and the slots are compacted at the end of a walk.
// Unlike ObjectList, nothing may be appended while a walk runs (the block
// may move), and a pointer to an object holds only until the next append
// or the end of the next walk.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class DenseList {
 public:
  // Makes a new object at the end of the list and returns it.
  template <class... Args>
  T& append(Args&&... args) {
    assert(walking_ == 0 && "appended during a walk");
    Block& b = block();
    b.items.emplace_back(std::forward<Args>(args)...);
    b.live.push_back(1);
    ++liveCount_;
    return b.items.back();
  }

  // Takes this object out; nothing if it is not in the list (any more).
  void remove(const T* object) {
    if (!block_ || block_->items.empty()) return;
    Block& b = *block_;
    if (object < b.items.data() || object >= b.items.data() + b.items.size()) {
      return;
    }
    const auto i = static_cast<std::size_t>(object - b.items.data());
    if (!b.live[i]) return;
    b.live[i] = 0;
    --liveCount_;
  }

  // Visits every object from first to last: f(T&).
  template <class F>
  void walk(F&& f) {
    if (!block_) return;
    Block& b = *block_;
    ++walking_;
    for (std::size_t i = 0; i < b.items.size(); ++i) {
      if (b.live[i]) f(b.items[i]);
    }
    --walking_;
    compact();
  }

  // (Needs T only declared: a level's start clears the lists.)
  void clear() {
    if (block_ && walking_ > 0) {
      for (auto& live : block_->live) live = 0;
    } else {
      block_.reset();
    }
    liveCount_ = 0;
  }

  bool empty() const { return liveCount_ == 0; }
  std::size_t size() const { return liveCount_; }
  // The entries the block holds, removed ones not yet compacted included:
  // what the list keeps in memory, which size() does not show.
  std::size_t storedCount() const { return block_ ? block_->items.size() : 0; }

  // Live objects in order (for tests and summaries).
  std::vector<T*> snapshot() {
    std::vector<T*> out;
    if (!block_) return out;
    out.reserve(liveCount_);
    for (std::size_t i = 0; i < block_->items.size(); ++i) {
      if (block_->live[i]) out.push_back(&block_->items[i]);
    }
    return out;
  }

 private:
  // Made on the first append, where T is complete; the list itself (and
  // the record holding it) only needs T declared.
  struct Block {
    std::vector<T> items;
    std::vector<std::uint8_t> live;
  };
  Block& block() {
    if (!block_) block_ = std::make_shared<Block>();
    return *block_;
  }
  void compact() {
    if (walking_ > 0 || !block_ || liveCount_ == block_->items.size()) return;
    Block& b = *block_;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < b.items.size(); ++i) {
      if (!b.live[i]) continue;
      if (kept != i) b.items[kept] = std::move(b.items[i]);
      ++kept;
    }
    b.items.erase(b.items.begin() + static_cast<std::ptrdiff_t>(kept),
                  b.items.end());
    b.live.assign(kept, 1);
  }

  std::shared_ptr<Block> block_;
  std::size_t liveCount_ = 0;
  int walking_ = 0;
};
