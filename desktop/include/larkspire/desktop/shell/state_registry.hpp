#pragma once
// Shared state looked up by its type. The first value registered for a type is kept; later
// registrations of the same type are refused. Safe to use from any thread.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace larkspire::desktop {

class StateRegistry {
 public:
  // False, and the earlier value kept, when the type has one already.
  template <typename T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    return states_.try_emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  // The registered value, or null.
  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace larkspire::desktop
