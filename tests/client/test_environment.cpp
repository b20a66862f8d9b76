// Client tests talk to loopback servers only: no proxy from the developer's environment may
// step in between.

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class NoProxyEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
      unsetenv(name);
    }
  }
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new NoProxyEnvironment);

}  // namespace
