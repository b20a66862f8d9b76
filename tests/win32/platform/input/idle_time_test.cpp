// The idle time over recorded GetLastInputInfo and GetTickCount calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "larkspire/desktop/platform/win32/win32_idle_time.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

class RecordingIdleCalls final : public IdleCalls {
 public:
  std::optional<std::uint32_t> last_input_tick() override {
    calls.push_back("GetLastInputInfo");
    return last_input;
  }
  std::uint32_t tick_count() override {
    calls.push_back("GetTickCount");
    return now;
  }

  std::optional<std::uint32_t> last_input;
  std::uint32_t now = 0;
  std::vector<std::string> calls;
};

TEST(Win32IdleTime, TickCountLessTheLastInputAcrossAWrap) {
  const struct {
    std::uint32_t last_input;
    std::uint32_t now;
    std::chrono::milliseconds idle;
  } cases[] = {
      {4'100'000, 5'000'000, std::chrono::milliseconds(900'000)},
      {5'000'000, 5'000'000, std::chrono::milliseconds(0)},
      // The counter wrapped between the last input and the test.
      {0xFFFF'FF00u, 0x100u, std::chrono::milliseconds(0x200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    RecordingIdleCalls calls;
    calls.last_input = c.last_input;
    calls.now = c.now;
    EXPECT_EQ(Win32IdleTime(calls).idle_time(), c.idle);
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"GetLastInputInfo", "GetTickCount"}));
  }
}

TEST(Win32IdleTime, NoneWhenTheLastInputCannotBeRead) {
  RecordingIdleCalls calls;
  EXPECT_EQ(Win32IdleTime(calls).idle_time(), std::nullopt);
  EXPECT_EQ(calls.calls, std::vector<std::string>{"GetLastInputInfo"});
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
