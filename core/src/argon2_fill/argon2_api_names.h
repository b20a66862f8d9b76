#pragma once
/* The reference Argon2's API under names of our own, so that our copy of it never binds to, nor
 * stands in for, another copy in the same program (Debian's libargon2, libsodium's core). */

#define argon2_ctx larkspire_argon2_ctx
#define argon2_encodedlen larkspire_argon2_encodedlen
#define argon2_error_message larkspire_argon2_error_message
#define argon2_hash larkspire_argon2_hash
#define argon2_type2string larkspire_argon2_type2string
#define argon2_verify larkspire_argon2_verify
#define argon2_verify_ctx larkspire_argon2_verify_ctx
#define argon2d_ctx larkspire_argon2d_ctx
#define argon2d_hash_encoded larkspire_argon2d_hash_encoded
#define argon2d_hash_raw larkspire_argon2d_hash_raw
#define argon2d_verify larkspire_argon2d_verify
#define argon2d_verify_ctx larkspire_argon2d_verify_ctx
#define argon2i_ctx larkspire_argon2i_ctx
#define argon2i_hash_encoded larkspire_argon2i_hash_encoded
#define argon2i_hash_raw larkspire_argon2i_hash_raw
#define argon2i_verify larkspire_argon2i_verify
#define argon2i_verify_ctx larkspire_argon2i_verify_ctx
#define argon2id_ctx larkspire_argon2id_ctx
#define argon2id_hash_encoded larkspire_argon2id_hash_encoded
#define argon2id_hash_raw larkspire_argon2id_hash_raw
#define argon2id_verify larkspire_argon2id_verify
#define argon2id_verify_ctx larkspire_argon2id_verify_ctx
