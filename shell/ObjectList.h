#pragma once
// The list behind every kind of battle object. New objects go to the end;
// a walk goes from first to last, and the object being visited (or any
// other) may remove itself without disturbing the walk: removal only clears
// the slot, and the slots are compacted once no walk is running. Objects
// appended during a walk are visited by that walk too.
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
      // Hold a reference so an object that removes itself lives until its
      // visit has ended.
      std::shared_ptr<T> keep = items_[i];
      f(*keep);
    }
    cursor_ = savedCursor;
    --walking_;
    compact();
  }

  void clear() {
    if (walking_ > 0) {
      for (auto& item : items_) item.reset();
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
    items_[i].reset();
    --live_;
  }
  void compact() {
    if (walking_ > 0 || live_ == items_.size()) return;
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr),
                 items_.end());
  }

  std::vector<std::shared_ptr<T>> items_;
  std::size_t live_ = 0;
  std::size_t cursor_ = 0;
  int walking_ = 0;
};
