// larkspire-https-probe URL: one GET through the client's transport (libcurl over Schannel on
// Windows). Prints "status N" and the body on the next line, or "error: TEXT".

#include <cstdio>

#include "larkspire/client/http_transport.hpp"
#include "support/proxy_environment.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: larkspire-https-probe URL\n");
    return 2;
  }
  larkspire::testing::clear_proxy_environment();
  larkspire::client::HttpClient client;
  larkspire::client::HttpRequest request;
  request.url = argv[1];
  auto result = client.send(request);
  if (!result) {
    std::printf("error: %s\n", result.error().c_str());
    return 0;
  }
  std::printf("status %u\n%s\n", result->status, result->body.c_str());
  return 0;
}
