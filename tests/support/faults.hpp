#pragma once
// The injected faults: which request they catch and how they reshape its answer.

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "support/http_exchange.hpp"
#include "support/server_records.hpp"

namespace larkspire::testing {

// "*" in a pattern segment matches any one segment.
bool path_pattern_matches(std::string_view pattern, std::string_view path);

class FaultTable {
 public:
  void add(Fault fault);
  void clear();
  // The first fault that matches; a one-shot fault is used up by it.
  std::optional<Fault> take(std::string_view method, std::string_view path);

 private:
  std::mutex mutex_;
  std::vector<Fault> faults_;
};

// Applies the fault's Content-Type, charset, re-encoding and byte-order mark to the answer.
// An encoding ICU does not know turns the answer into a 500 that names it.
void shape_answer(HttpAnswer& answer, const Fault& fault);

}  // namespace larkspire::testing
