// larkspire-pagepolicy DIR: the content-security policy header that the program sends with the
// page built into DIR, after the same checks that embedding the page makes.

#include <cstdio>
#include <string_view>

#include "larkspire/desktop/app/content_policy.hpp"
#include "page_bundle.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: larkspire-pagepolicy DIR\n");
    return 2;
  }
  auto bundle = larkspire::assetgen::read_page(argv[1]);
  if (!bundle) {
    std::fprintf(stderr, "larkspire-pagepolicy: %s\n", bundle.error().c_str());
    return 1;
  }
  const std::string_view hashes[] = {bundle->script_hash};
  std::printf("%s\n", larkspire::desktop::app::page_policy_header(hashes).c_str());
  return 0;
}
