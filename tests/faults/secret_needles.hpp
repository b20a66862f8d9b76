#pragma once
// The secrets of a test, and the forms in which they could leak into a text: as they stand and,
// for key bytes, as lower- and upper-case hex and as Base64.
//
//   SecretNeedles needles;
//   needles.add_text("password", member.password);
//   needles.add_bytes("vault key", vault.key.bytes());
//   EXPECT_EQ(needles.found_in(error.message()), "");

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::testing {

class SecretNeedles {
 public:
  void add_text(std::string label, std::string_view secret);
  void add_bytes(std::string label, std::span<const std::uint8_t> secret);

  // The labels of the secrets found in `text`, comma-separated; empty when there is none.
  std::string found_in(std::string_view text) const;

 private:
  struct Needle {
    std::string label;
    std::string text;
  };
  std::vector<Needle> needles_;
};

}  // namespace larkspire::testing
