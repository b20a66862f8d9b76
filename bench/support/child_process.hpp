#pragma once
// Runs a helper program in a fresh process, as a sign-in or a first sync would run: its own
// address space, no warm caches of ours.

#include <string>
#include <vector>

namespace larkspire::bench {

struct ChildRun {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string output;    // everything it wrote to the standard output stream
};

// Starts `program` with `arguments`, writes `input` to its standard input and closes it, and
// waits for it to end. Dies when the program cannot be started.
ChildRun run_child(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input = {});

// The value of "name=value" among the whitespace-separated words of `output`; dies when absent.
long long output_value(const std::string& output, const std::string& name);

}  // namespace larkspire::bench
