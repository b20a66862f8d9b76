// larkspire-shellprobe: the program as it ships, with a control channel on standard input and
// output for the tests of the window (shell_probe.hpp).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "larkspire/desktop/app/startup.hpp"
#include "shellprobe/shell_probe.hpp"

int main(int argc, char** argv) {
  larkspire::desktop::app::StartOptions options;
  options.on_ready = larkspire::testing::start_shell_probe;
  int status = larkspire::desktop::app::run(std::vector<std::string>(argv, argv + argc), options);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
