// Client tests talk to loopback servers only: no proxy from the developer's environment may
// step in between.

#include <gtest/gtest.h>

#include "support/proxy_environment.hpp"

namespace {

class NoProxyEnvironment : public testing::Environment {
 public:
  void SetUp() override { larkspire::testing::clear_proxy_environment(); }
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new NoProxyEnvironment);

}  // namespace
