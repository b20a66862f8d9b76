#pragma once
/* The builds of the reference Argon2's block filling that are compiled in, one per instruction
 * set, and which of them derivations use: the fastest one the CPU runs, unless one is forced. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How many builds there are, fastest first; the last one runs on every CPU of the target. */
size_t larkspire_argon2_fill_count(void);
/* The build's instruction set ("AVX-512F", "AVX2", "SSSE3", "SSE2", "portable"). */
const char *larkspire_argon2_fill_name(size_t index);
/* Whether this CPU, and the operating system's saving of its registers, run the build. */
int larkspire_argon2_fill_runs_here(size_t index);
/* The build that derivations use now. */
size_t larkspire_argon2_fill_in_use(void);
/* Makes derivations use build `index`, or the fastest again with an index past the last; false
 * (and nothing changed) when this CPU cannot run it. */
int larkspire_argon2_fill_force(size_t index);

#ifdef __cplusplus
}
#endif
