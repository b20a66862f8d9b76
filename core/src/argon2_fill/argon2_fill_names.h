#pragma once
/* Read first by every file of the reference Argon2 that we compile: each of its global names
 * under a name of our own (argon2_api_names.h for the API). The reference build uses no worker
 * threads: every lane is filled on the calling thread. */

#include "argon2_api_names.h"

#define ARGON2_NO_THREADS 1

#define FLAG_clear_internal_memory larkspire_argon2_flag_clear_internal_memory
#define allocate_memory larkspire_argon2_allocate_memory
#define argon2_thread_create larkspire_argon2_thread_create
#define argon2_thread_join larkspire_argon2_thread_join
#define b64len larkspire_argon2_b64len
#define blake2b larkspire_argon2_blake2b
#define blake2b_final larkspire_argon2_blake2b_final
#define blake2b_init larkspire_argon2_blake2b_init
#define blake2b_init_key larkspire_argon2_blake2b_init_key
#define blake2b_init_param larkspire_argon2_blake2b_init_param
#define blake2b_long larkspire_argon2_blake2b_long
#define blake2b_update larkspire_argon2_blake2b_update
#define clear_internal_memory larkspire_argon2_clear_internal_memory
#define copy_block larkspire_argon2_copy_block
#define decode_string larkspire_argon2_decode_string
#define encode_string larkspire_argon2_encode_string
#define fill_first_blocks larkspire_argon2_fill_first_blocks
#define fill_memory_blocks larkspire_argon2_fill_memory_blocks
#define finalize larkspire_argon2_finalize
#define free_memory larkspire_argon2_free_memory
#define index_alpha larkspire_argon2_index_alpha
#define init_block_value larkspire_argon2_init_block_value
#define initial_hash larkspire_argon2_initial_hash
#define initialize larkspire_argon2_initialize
#define numlen larkspire_argon2_numlen
#define secure_wipe_memory larkspire_argon2_secure_wipe_memory
#define validate_inputs larkspire_argon2_validate_inputs
#define xor_block larkspire_argon2_xor_block

/* The block filling: core.c calls fill_segment, which argon2_fill_dispatch.c defines; each
 * instruction set's build of the fill is compiled with LARKSPIRE_ARGON2_FILL naming it. */
#ifdef LARKSPIRE_ARGON2_FILL
#define fill_segment LARKSPIRE_ARGON2_FILL
#else
#define fill_segment larkspire_argon2_fill_segment
#endif
