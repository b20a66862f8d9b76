/* fill_segment for the reference Argon2's core.c: the build of opt.c (ref.c off x86-64) for the
 * fastest instruction set that this CPU runs, chosen at each call (a derivation makes few). */

#include <stdatomic.h>
#include <stdint.h>

#include "argon2.h"
#include "argon2_fill.h"
#include "core.h"

typedef void fill_function(const argon2_instance_t *instance, argon2_position_t position);

struct fill {
  const char *name;
  fill_function *fill;
  int (*runs_here)(void);
};

static int runs_everywhere(void) { return 1; }

#if defined(__x86_64__) || defined(_M_X64)
fill_function larkspire_argon2_fill_segment_avx512f;
fill_function larkspire_argon2_fill_segment_avx2;
fill_function larkspire_argon2_fill_segment_ssse3;
fill_function larkspire_argon2_fill_segment_sse2;

/* The compiler's checks include the operating system's saving of the wider registers. */
static int runs_avx512f(void) {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}
static int runs_avx2(void) {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
static int runs_ssse3(void) {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

static const struct fill fills[] = {
    {"AVX-512F", larkspire_argon2_fill_segment_avx512f, runs_avx512f},
    {"AVX2", larkspire_argon2_fill_segment_avx2, runs_avx2},
    {"SSSE3", larkspire_argon2_fill_segment_ssse3, runs_ssse3},
    {"SSE2", larkspire_argon2_fill_segment_sse2, runs_everywhere},
};
#else
fill_function larkspire_argon2_fill_segment_portable;

static const struct fill fills[] = {
    {"portable", larkspire_argon2_fill_segment_portable, runs_everywhere},
};
#endif

enum { fill_count = sizeof fills / sizeof fills[0] };

/* The forced build's index plus one; 0 for the fastest. */
static atomic_size_t forced;

size_t larkspire_argon2_fill_count(void) { return fill_count; }

const char *larkspire_argon2_fill_name(size_t index) {
  return index < fill_count ? fills[index].name : "";
}

int larkspire_argon2_fill_runs_here(size_t index) {
  return index < fill_count && fills[index].runs_here();
}

size_t larkspire_argon2_fill_in_use(void) {
  size_t index = atomic_load(&forced);
  if (index != 0) return index - 1;
  while (!fills[index].runs_here()) ++index; /* the last one always runs */
  return index;
}

int larkspire_argon2_fill_force(size_t index) {
  if (index >= fill_count) {
    atomic_store(&forced, 0);
    return 1;
  }
  if (!fills[index].runs_here()) return 0;
  atomic_store(&forced, index + 1);
  return 1;
}

void fill_segment(const argon2_instance_t *instance, argon2_position_t position) {
  fills[larkspire_argon2_fill_in_use()].fill(instance, position);
}
