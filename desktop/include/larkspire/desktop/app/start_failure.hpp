#pragma once
// How a failed start tells of itself: its text on standard error, which a windowed program shows
// to nobody; the start then ends with kStartFailureStatus.

#include <cstdio>
#include <string>
#include <string_view>

namespace larkspire::desktop::app {

inline constexpr int kStartFailureStatus = 101;

// The text and a line end on standard error, flushed.
inline void print_start_failure(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

// "Failed to setup app: {error}": window `main` could not be created.
inline void report_window_failure(std::string_view error) {
  std::string text = "Failed to setup app: ";
  text.append(error);
  print_start_failure(text);
}

}  // namespace larkspire::desktop::app
