// larkspire: the desktop program.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "larkspire/desktop/app/startup.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  int status = larkspire::desktop::app::run(arguments);
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker and watcher threads never end on their own: the process ends here, at once.
  std::_Exit(status);
}
