// larkspire-pagehost --data-dir DIR: the command layer over standard input and output, for the
// desktop and browser tests. No listening socket; it ends at the end of its input once every
// command in flight has answered.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "larkspire/core/secret.hpp"
#include "pagehost/page_host.hpp"
#include "support/proxy_environment.hpp"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--data-dir") != 0) {
    std::fprintf(stderr, "usage: larkspire-pagehost --data-dir DIR\n");
    return 2;
  }
  larkspire::testing::clear_proxy_environment();
#ifdef _WIN32
  // The same lines as on Linux: no CR before each line break.
  _setmode(_fileno(stdout), _O_BINARY);
  // Wine sets SystemRoot itself: a test names the folder of its stand-in mstsc.exe here.
  if (const wchar_t* root = _wgetenv(L"LARKSPIRE_TEST_SYSTEM_ROOT")) {
    SetEnvironmentVariableW(L"SystemRoot", root);
  }
#endif

  auto host = larkspire::testing::PageHost::open(argv[2], stdout);
  if (!host) {
    std::fprintf(stderr, "larkspire-pagehost: %s\n", host.error().c_str());
    return 1;
  }
  std::string line;
  line.reserve(1 << 16);  // fewer reallocations that leave a copy of a line behind
  while (std::getline(std::cin, line)) {
    (*host)->handle_line(line);
    larkspire::core::wipe_string(line);  // lines carry passwords
  }
  (*host)->wait_for_answers();
  std::fflush(stdout);
  // Threads that never end (a later idle watcher, say) are not joined.
  std::_Exit(0);
}
