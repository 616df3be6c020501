#pragma once
// The list behind every kind of battle object. New objects go to the end;
// a walk goes from first to last, and the object being visited (or any
// other) may remove itself without disturbing the walk: removal only clears
// the slot, and the slots are compacted once no walk is running. Objects
// appended during a walk are visited by that walk too. An object removed
// during a walk lives on until the walk ends, so a visit never runs on a
// destroyed object.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class ObjectList {
 public:
  // Makes a new object at the end of the list and returns it.
  template <class... Args>
  T& append(Args&&... args) {
    items_.push_back(std::make_shared<T>(std::forward<Args>(args)...));
    ++live_;
    return *items_.back();
  }
  void append(std::shared_ptr<T> object) {
    items_.push_back(std::move(object));
    ++live_;
  }

  // Takes the first entry that is this object out; nothing if absent.
  void remove(const T* object) {
    // The visited object removes itself: the common case, found at once.
    if (walking_ > 0 && cursor_ < items_.size() &&
        items_[cursor_].get() == object) {
      drop(cursor_);
      return;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].get() == object) {
        drop(i);
        return;
      }
    }
  }

  // Visits every object from first to last: f(T&).
  template <class F>
  void walk(F&& f) {
    ++walking_;
    std::size_t savedCursor = cursor_;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i]) continue;
      cursor_ = i;
      f(*items_[i]);
    }
    cursor_ = savedCursor;
    --walking_;
    compact();
    if (walking_ == 0 && !removed_.empty()) {
      // Taken out first: a destructor may touch this list.
      std::vector<std::shared_ptr<T>> dead;
      dead.swap(removed_);
    }
  }

  void clear() {
    if (walking_ > 0) {
      for (auto& item : items_) {
        if (item) removed_.push_back(std::move(item));
      }
    } else {
      items_.clear();
    }
    live_ = 0;
  }

  void reverse() {
    compact();
    std::reverse(items_.begin(), items_.end());
  }

  bool empty() const { return live_ == 0; }
  std::size_t size() const { return live_; }

  // The shared owner of an object in the list (for a reference that must
  // keep it alive after it has left the list).
  std::shared_ptr<T> share(const T* object) const {
    for (const auto& item : items_) {
      if (item.get() == object) return item;
    }
    return nullptr;
  }

  // Live objects in order (for tests and summaries).
  std::vector<T*> snapshot() const {
    std::vector<T*> out;
    out.reserve(live_);
    for (const auto& item : items_) {
      if (item) out.push_back(item.get());
    }
    return out;
  }

 private:
  void drop(std::size_t i) {
    // Moved, not copied: no reference count changes on this path.
    if (walking_ > 0) {
      removed_.push_back(std::move(items_[i]));
    } else {
      items_[i].reset();
    }
    --live_;
  }
  void compact() {
    if (walking_ > 0 || live_ == items_.size()) return;
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr),
                 items_.end());
  }

  std::vector<std::shared_ptr<T>> items_;
  // Objects removed during the running walk, destroyed when it ends.
  std::vector<std::shared_ptr<T>> removed_;
  std::size_t live_ = 0;
  std::size_t cursor_ = 0;
  int walking_ = 0;
};
