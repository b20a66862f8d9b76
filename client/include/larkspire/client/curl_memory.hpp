#pragma once
// libcurl's process-wide set-up. Its buffers hold whole requests, the Authorization header with
// the bearer token among them, so everything curl allocates goes through functions that wipe a
// block before it is freed or moved. It must come before any other call into libcurl: a block
// curl allocated before it would be freed through the wrong functions, and a curl already set up
// by someone else keeps its plain allocator.

namespace larkspire::client {

// Sets libcurl up on the first call, from any thread; later calls do nothing.
void curl_global_setup();

}  // namespace larkspire::client
