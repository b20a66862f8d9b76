/*
 * Tests the sealing of items and vault metadata. A blob is the record's serialized JSON, sealed
 * under the vault key and bound to the vault id (and, for items, also to the item id).
 * RecordingRandom keeps the random draws that encryption makes, so expected_blob can rebuild each
 * blob byte for byte from the key, the draw, the plaintext and the bound ids. Opening a blob under
 * another key, other ids or the other record kind gives CoreError::decrypt. A bad header gives a
 * malformed error, and a plaintext that opens but does not parse gives the JSON reader's own
 * error.
 */
#include <gtest/gtest.h>

#include "crypto_test_support.hpp"
#include "larkspire/core/item_json.hpp"

namespace larkspire::core {
namespace {

using namespace testing;

// A fixed key and fixed ids keep the expected blobs reproducible within one run.
const Key32 kVaultKey =
    key_from_hex("5f4e3d2c1b0a99887766554433221100ffeeddccbbaa99887766554433221100");
const Uuid kVault = *parse_uuid("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9");
const Uuid kItem = *parse_uuid("f9e8d7c6-b5a4-4392-8170-5f4e3d2c1b0a");

// A login item with notes, a tag and a URL, so that the round trip covers more than the required
// members.
Item sample_item() {
  LoginData login;
  login.username = "ada";
  login.password = "s3cret";
  login.urls = {"https://example.com"};
  Item item;
  item.name = "Example";
  item.notes = "note";
  item.tags = {"work"};
  item.data = login;
  return item;
}

TEST(ItemCrypto, BlobsAreTheRecordJsonSealedWithTheIds) {
  const Item item = sample_item();
  const VaultMeta meta{"Team vault"};
  // It is constructed before either encryption, so it sees both draws; exactly one draw per blob
  // is expected.
  RecordingRandom random;
  auto item_blob = encrypt_item(kVaultKey, kVault, kItem, item);
  auto meta_blob = encrypt_vault_meta(kVaultKey, kVault, meta);
  ASSERT_TRUE(item_blob);
  ASSERT_TRUE(meta_blob);
  ASSERT_EQ(random.draws().size(), 2u);

  // Items are bound to the vault id followed by the item id; vault metadata is bound to the vault
  // id alone.
  const Bytes ids = concat(kVault.bytes(), kItem.bytes());
  // Comparing hex strings gives readable failure output.
  EXPECT_EQ(to_hex(*item_blob), to_hex(expected_blob(kVaultKey.bytes(), random.draws()[0],
                                                     bytes_of(serialize_item(item)), ids)));
  EXPECT_EQ(to_hex(*meta_blob),
            to_hex(expected_blob(kVaultKey.bytes(), random.draws()[1],
                                 bytes_of(R"({"name":"Team vault"})"), to_bytes(kVault.bytes()))));

  auto item_back = decrypt_item(kVaultKey, kVault, kItem, *item_blob);
  ASSERT_TRUE(item_back) << core_error_text(item_back.error());
  EXPECT_EQ(*item_back, item);
  auto meta_back = decrypt_vault_meta(kVaultKey, kVault, *meta_blob);
  ASSERT_TRUE(meta_back) << core_error_text(meta_back.error());
  EXPECT_EQ(*meta_back, meta);
}

// The ids are bound, not stored: any other place for the blob fails the tag, not the reader.
TEST(ItemCrypto, BlobsOpenOnlyWhereTheyWereSealed) {
  const SealedBlob item_blob = *encrypt_item(kVaultKey, kVault, kItem, sample_item());
  const SealedBlob meta_blob = *encrypt_vault_meta(kVaultKey, kVault, VaultMeta{"Name"});
  const Uuid other = *parse_uuid("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8fa");
  Key32 other_key = kVaultKey;
  // Flips one bit of the first key byte.
  other_key.data()[0] ^= 1;

  struct Case {
    const char* what;
    CoreResult<Item> item;
  };
  // "swapped ids" shows that the order of the two ids matters. The last row shows that a metadata
  // blob, bound to the vault id alone, does not open as an item even when both ids equal the vault
  // id.
  const Case item_cases[] = {
      {"swapped ids", decrypt_item(kVaultKey, kItem, kVault, item_blob)},
      {"other vault", decrypt_item(kVaultKey, other, kItem, item_blob)},
      {"other item", decrypt_item(kVaultKey, kVault, other, item_blob)},
      {"other key", decrypt_item(other_key, kVault, kItem, item_blob)},
      {"meta blob", decrypt_item(kVaultKey, kVault, kItem, meta_blob)},
      {"meta blob, item id = vault id", decrypt_item(kVaultKey, kVault, kVault, meta_blob)},
  };
  for (const Case& c : item_cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.item);
    EXPECT_EQ(c.item.error(), CoreError::decrypt());
  }
  // An item blob was bound to both ids, so it fails as metadata bound to one id.
  const std::pair<const char*, CoreResult<VaultMeta>> meta_cases[] = {
      {"item blob", decrypt_vault_meta(kVaultKey, kVault, item_blob)},
      {"other vault", decrypt_vault_meta(kVaultKey, other, meta_blob)},
      {"other key", decrypt_vault_meta(other_key, kVault, meta_blob)},
  };
  for (const auto& [what, meta] : meta_cases) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(meta);
    EXPECT_EQ(meta.error(), CoreError::decrypt());
  }
}

TEST(ItemCrypto, MalformedBlobsAreReported) {
  Bytes wrong_version = *encrypt_item(kVaultKey, kVault, kItem, sample_item());
  // Byte 0 holds the blob version; setting it to 2 makes the version unknown, and that is reported
  // instead of a tag failure.
  wrong_version[0] = 2;
  auto item = decrypt_item(kVaultKey, kVault, kItem, wrong_version);
  ASSERT_FALSE(item);
  EXPECT_EQ(item.error(), CoreError::malformed("unknown sealed blob version"));
  // A 40-byte input is reported as too short before its contents are looked at.
  auto meta = decrypt_vault_meta(kVaultKey, kVault, Bytes(40, 1));
  ASSERT_FALSE(meta);
  EXPECT_EQ(meta.error(), CoreError::malformed("sealed blob too short"));
}

// A plaintext that opens but is not the record's JSON is the reader's error, unchanged.
TEST(ItemCrypto, PlaintextThatIsNotTheRecordIsAJsonError) {
  const Bytes item_ids = concat(kVault.bytes(), kItem.bytes());
  const Bytes meta_ids = to_bytes(kVault.bytes());
  const char* const texts[] = {
      "not json",      "", R"({"name":"Team vault"})", R"({"name":"x","type":"note"} x)", "[]",
      R"({"name":7})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // seal encrypts the raw text under the right ids, so the tag passes and only parsing can fail.
    auto item = decrypt_item(kVaultKey, kVault, kItem, seal(kVaultKey, bytes_of(text), item_ids));
    // Every text fails as an item, the metadata JSON included, because it has no "type".
    auto expected_item = item_from_json(text);
    ASSERT_FALSE(expected_item);
    ASSERT_FALSE(item);
    // The JSON error comes through both as the same CoreError and as identical display text.
    EXPECT_EQ(item.error(), CoreError::from_json(expected_item.error()));
    EXPECT_EQ(core_error_text(item.error()), expected_item.error().text());

    auto meta = decrypt_vault_meta(kVaultKey, kVault, seal(kVaultKey, bytes_of(text), meta_ids));
    // Some texts are valid metadata, such as {"name":"Team vault"}, so only the ones the metadata
    // reader rejects are compared.
    if (auto expected_meta = vault_meta_from_json(text); !expected_meta) {
      ASSERT_FALSE(meta);
      EXPECT_EQ(meta.error(), CoreError::from_json(expected_meta.error()));
    }
  }
}

}  // namespace
}  // namespace larkspire::core
