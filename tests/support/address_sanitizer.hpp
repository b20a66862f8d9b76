#pragma once
// LARKSPIRE_UNDER_ASAN is defined when AddressSanitizer instruments this build (GCC or Clang):
// tests of address-space caps or resident sizes skip themselves then.

#if defined(__SANITIZE_ADDRESS__)
#define LARKSPIRE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARKSPIRE_UNDER_ASAN 1
#endif
#endif
