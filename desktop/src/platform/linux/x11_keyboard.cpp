#include "larkspire/desktop/platform/linux/x11_keyboard.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

namespace larkspire::desktop::platform::linux {
namespace {

using Clock = std::chrono::steady_clock;

// The layout is read again when older than this (another program may change it).
constexpr std::chrono::seconds kMappingAge{2};
// A spare key code is not given a new symbol sooner than this after its last press, so that a
// slow program still reads the earlier one.
constexpr std::chrono::milliseconds kReuseGap{150};

}  // namespace

unsigned long keysym_for_character(char32_t character) {
  if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) {
    return character;
  }
  return 0x01000000UL | character;
}

X11Keyboard::X11Keyboard(X11Display& display) : display_(display) {
  std::lock_guard lock(display_.lock());
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  available_ = XTestQueryExtension(display_.get(), &event_base, &error_base, &major, &minor);
  XDisplayKeycodes(display_.get(), &min_keycode_, &max_keycode_);
  refresh_mapping_locked();
  // Key codes without any symbol are ours to lend; with none free, the highest one is borrowed.
  for (int keycode = min_keycode_; keycode <= max_keycode_; ++keycode) {
    auto row = mapping_.begin() + (keycode - min_keycode_) * per_keycode_;
    if (std::all_of(row, row + per_keycode_, [](unsigned long s) { return s == NoSymbol; })) {
      spares_.push_back(Spare{keycode, std::vector<unsigned long>(row, row + per_keycode_)});
    }
  }
  if (spares_.empty() && max_keycode_ > min_keycode_) {
    auto row = mapping_.begin() + (max_keycode_ - min_keycode_) * per_keycode_;
    spares_.push_back(Spare{max_keycode_, std::vector<unsigned long>(row, row + per_keycode_)});
  }
  shift_keycode_ = XKeysymToKeycode(display_.get(), XK_Shift_L);
  restorer_ = std::thread([this] { restorer(); });
}

X11Keyboard::~X11Keyboard() {
  {
    std::lock_guard lock(display_.lock());
    stopping_ = true;
  }
  wake_.notify_all();
  restorer_.join();
  std::lock_guard lock(display_.lock());
  for (Spare& spare : spares_) restore_locked(spare);
  XSync(display_.get(), False);
}

void X11Keyboard::refresh_mapping_locked() {
  int count = max_keycode_ - min_keycode_ + 1;
  int per_keycode = 0;
  KeySym* syms =
      XGetKeyboardMapping(display_.get(), static_cast<KeyCode>(min_keycode_), count, &per_keycode);
  mapping_.clear();
  per_keycode_ = per_keycode;
  if (syms != nullptr) {
    mapping_.assign(syms, syms + static_cast<std::size_t>(count) * per_keycode);
    XFree(syms);
  }
  if (mapping_.empty()) per_keycode_ = 0;
  mapping_read_ = Clock::now();
}

X11Keyboard::Location X11Keyboard::find_locked(unsigned long keysym) {
  if (Clock::now() - mapping_read_ > kMappingAge) refresh_mapping_locked();
  if (per_keycode_ == 0) return {};
  // The plain level anywhere beats the shifted one, so that "1" never comes out as a keypad key
  // pressed with Shift.
  for (int level = 0; level < std::min(per_keycode_, 2); ++level) {
    for (int keycode = min_keycode_; keycode <= max_keycode_; ++keycode) {
      const Spare* spare = nullptr;
      for (const Spare& s : spares_) {
        if (s.keycode == keycode) spare = &s;
      }
      // A borrowed code counts only for the symbol we gave it.
      if (spare != nullptr && spare->mapped != keysym) continue;
      unsigned long sym = mapping_[(keycode - min_keycode_) * per_keycode_ + level];
      if (sym == keysym) return {keycode, level == 1};
    }
  }
  return {};
}

X11Keyboard::Location X11Keyboard::borrow_spare_locked(unsigned long keysym,
                                                       std::unique_lock<std::mutex>& lock) {
  if (spares_.empty() || per_keycode_ == 0) return {};
  Spare& spare = spares_[next_spare_];
  next_spare_ = (next_spare_ + 1) % spares_.size();
  // Wait out the reuse gap (the lock is let go meanwhile).
  Clock::time_point free_at = spare.last_use + kReuseGap;
  while (spare.mapped != 0 && Clock::now() < free_at && !stopping_) wake_.wait_until(lock, free_at);
  // Both levels carry the symbol, so that no case rule turns it into another.
  std::vector<unsigned long> row(per_keycode_, NoSymbol);
  row[0] = keysym;
  if (per_keycode_ > 1) row[1] = keysym;
  XChangeKeyboardMapping(display_.get(), spare.keycode, per_keycode_,
                         reinterpret_cast<KeySym*>(row.data()), 1);
  std::copy(row.begin(), row.end(),
            mapping_.begin() + (spare.keycode - min_keycode_) * per_keycode_);
  spare.mapped = keysym;
  return {spare.keycode, false};
}

bool X11Keyboard::send_locked(Location location) {
  Display* display = display_.get();
  X11ErrorTrap trap(display);
  bool shift = location.shift && shift_keycode_ != 0;
  if (shift) XTestFakeKeyEvent(display, shift_keycode_, True, CurrentTime);
  XTestFakeKeyEvent(display, location.keycode, True, CurrentTime);
  XTestFakeKeyEvent(display, location.keycode, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shift_keycode_, False, CurrentTime);
  bool sent = trap.sync() == 0;
  for (Spare& spare : spares_) {
    if (spare.keycode == location.keycode) spare.last_use = Clock::now();
  }
  return sent;
}

bool X11Keyboard::press_keysym(unsigned long keysym) {
  if (!available_ || keysym == NoSymbol) return false;
  std::unique_lock lock(display_.lock());
  Location location = find_locked(keysym);
  if (location.keycode == 0) location = borrow_spare_locked(keysym, lock);
  if (location.keycode == 0) return false;
  bool sent = send_locked(location);
  lock.unlock();
  wake_.notify_all();
  return sent;
}

bool X11Keyboard::type_character(char32_t character) {
  if (character == U'\t') return press_keysym(XK_Tab);
  if (character == U'\n') return press_keysym(XK_Return);
  return press_keysym(keysym_for_character(character));
}

bool X11Keyboard::any_down(std::span<const unsigned long> keysyms) {
  std::lock_guard lock(display_.lock());
  char keys[32] = {};
  XQueryKeymap(display_.get(), keys);
  if (Clock::now() - mapping_read_ > kMappingAge) refresh_mapping_locked();
  for (int keycode = min_keycode_; keycode <= max_keycode_ && keycode < 256; ++keycode) {
    if ((keys[keycode / 8] & (1 << (keycode % 8))) == 0) continue;
    auto row = mapping_.begin() + (keycode - min_keycode_) * per_keycode_;
    for (unsigned long wanted : keysyms) {
      if (std::find(row, row + per_keycode_, wanted) != row + per_keycode_) return true;
    }
  }
  return false;
}

void X11Keyboard::restore_locked(Spare& spare) {
  if (spare.mapped == 0) return;
  XChangeKeyboardMapping(display_.get(), spare.keycode, per_keycode_,
                         reinterpret_cast<KeySym*>(spare.original.data()), 1);
  std::copy(spare.original.begin(), spare.original.end(),
            mapping_.begin() + (spare.keycode - min_keycode_) * per_keycode_);
  spare.mapped = 0;
}

// Puts each borrowed key code back once it has not been used for kHoldMapping.
void X11Keyboard::restorer() {
  std::unique_lock lock(display_.lock());
  while (!stopping_) {
    Clock::time_point next = Clock::time_point::max();
    Clock::time_point now = Clock::now();
    bool restored = false;
    for (Spare& spare : spares_) {
      if (spare.mapped == 0) continue;
      Clock::time_point due = spare.last_use + kHoldMapping;
      if (due <= now) {
        restore_locked(spare);
        restored = true;
      } else {
        next = std::min(next, due);
      }
    }
    if (restored) XFlush(display_.get());
    if (next == Clock::time_point::max()) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, next);
    }
  }
}

}  // namespace larkspire::desktop::platform::linux
