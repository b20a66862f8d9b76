#pragma once
// Test programs talk to loopback servers only: no proxy of the environment may step in between.

#include <cstdlib>

namespace larkspire::testing {

inline void clear_proxy_environment() {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                           "all_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
  }
}

}  // namespace larkspire::testing
