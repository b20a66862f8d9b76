/*
 * Runs Win32CredentialManager against the system's credential store with real targets, which
 * TearDown removes again. The tests write a credential with every member set, replace it with a
 * bare temporary one, write back what was read, and delete it. They also check that deleting a
 * missing target reports kErrorNotFound, that target lookups ignore case, and that listing by a
 * prefix returns only matching targets. Records are compared through describe, so a failure shows
 * the member that differs.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "larkspire/desktop/platform/win32/credential_manager.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

core::SecretBytes bytes_of(std::initializer_list<std::uint8_t> list) {
  return core::SecretBytes(std::vector<std::uint8_t>(list));
}

// Writes each byte as a decimal number followed by a comma: {1, 2} gives "1,2,".
std::string hex(const core::SecretBytes& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += std::to_string(b) + ",";
  return out;
}

// Keeps the low byte of each UTF-16 unit, so both sides of a comparison must pass through it.
std::string narrow(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

// The members that a restore brings back, so that a failure names the one that differs.
// Attributes are left out: Wine's Credential Manager does not keep them.
std::string describe(const GenericCredential& c) {
  std::string out = "target=" + narrow(c.target_name) + " user=" + narrow(c.user_name) +
                    " secret=" + hex(c.secret) + " persist=" + std::to_string(c.persist) +
                    " comment=" + (c.comment ? narrow(*c.comment) : "none") +
                    " alias=" + (c.target_alias ? narrow(*c.target_alias) : "none");
  return out;
}

GenericCredential full_credential(std::u16string target) {
  GenericCredential credential;
  credential.target_name = std::move(target);
  credential.user_name = u"CORP\\m\u00FCller";
  credential.secret = bytes_of({'p', 0, 'w', 0, 0xAC, 0x20});
  credential.persist = kCredPersistLocalMachine;
  credential.comment = u"the user's own";
  credential.target_alias = u"alias";
  credential.attributes.push_back({u"larkspire:kind", 0, bytes_of({7, 8, 9})});
  return credential;
}

class CredentialStoreTest : public ::testing::Test {
 protected:
  // Removal may fail when a test already deleted the target, so its result is ignored.
  void TearDown() override { (void)store_.remove(target_); }

  Win32CredentialManager store_;
  std::u16string target_ = u"TERMSRV/credential-test.example";
};

TEST_F(CredentialStoreTest, SaveReplaceRestoreAndDelete) {
  auto missing = store_.read(target_);
  ASSERT_TRUE(missing) << os_error_text(missing.error());
  EXPECT_FALSE(missing->has_value());

  // The user's own entry, with every member that a restore must bring back.
  const GenericCredential original = full_credential(target_);
  // The stored original is read back and kept, then written back further down to restore it.
  ASSERT_TRUE(store_.write(original));
  auto read_back = store_.read(target_);
  ASSERT_TRUE(read_back && read_back->has_value());
  EXPECT_EQ(describe(**read_back), describe(original));

  // A temporary one replaces it: no comment, alias or attributes, an empty secret.
  GenericCredential temporary;
  temporary.target_name = target_;
  temporary.user_name = u"admin";
  temporary.persist = kCredPersistSession;
  ASSERT_TRUE(store_.write(temporary));
  auto replaced = store_.read(target_);
  ASSERT_TRUE(replaced && replaced->has_value());
  // Wine keeps the earlier comment and alias when the new record has none; Windows drops them.
  EXPECT_EQ((*replaced)->user_name, u"admin");
  // A default temporary credential carries an empty secret, and it reads back empty.
  EXPECT_TRUE((*replaced)->secret.empty());
  EXPECT_EQ((*replaced)->persist, kCredPersistSession);

  // Written back as it was read.
  ASSERT_TRUE(store_.write(**read_back));
  auto restored = store_.read(target_);
  ASSERT_TRUE(restored && restored->has_value());
  EXPECT_EQ(describe(**restored), describe(original));

  ASSERT_TRUE(store_.remove(target_));
  auto gone = store_.read(target_);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
  // Removing a target that is already gone fails with kErrorNotFound and a non-empty message, not
  // with success.
  const core::Result<core::Ok, OsError> again = store_.remove(target_);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, kErrorNotFound);
  EXPECT_FALSE(again.error().message.empty());
}

TEST_F(CredentialStoreTest, TargetNamesMatchWithoutRegardToCase) {
  GenericCredential credential = full_credential(target_);
  ASSERT_TRUE(store_.write(credential));
  std::u16string upper = u"termsrv/CREDENTIAL-TEST.EXAMPLE";
  // The same target in different case finds the stored record.
  auto read = store_.read(upper);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->user_name, credential.user_name);
}

TEST_F(CredentialStoreTest, ListingByPrefix) {
  const std::u16string prefix = u"larkspire-list-test/";
  const std::u16string targets[] = {prefix + u"one", prefix + u"Two", u"larkspire-list-other"};
  for (const std::u16string& target : targets) {
    GenericCredential credential = full_credential(target);
    ASSERT_TRUE(store_.write(credential));
  }
  // The prefix is given in upper case, so matching must ignore case. "larkspire-list-other" lies
  // outside the prefix and must not appear.
  auto listed = store_.list(u"LARKSPIRE-LIST-TEST/");
  // The targets are removed before any assertion can stop the test, since TearDown removes only
  // target_.
  for (const std::u16string& target : targets) (void)store_.remove(target);
  ASSERT_TRUE(listed) << os_error_text(listed.error());
  std::vector<std::string> names;
  for (const GenericCredential& credential : *listed) {
    names.push_back(describe(credential));
    // full_credential sets the same secret for every target, so an empty target gives the expected
    // bytes.
    EXPECT_EQ(credential.secret, full_credential(u"").secret);
  }
  // Both lists are sorted because the listing order is not fixed.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {describe(full_credential(targets[0])),
                                       describe(full_credential(targets[1]))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  // A prefix that matches nothing gives a successful, empty listing rather than an error.
  auto none = store_.list(u"larkspire-list-test-none/");
  ASSERT_TRUE(none) << os_error_text(none.error());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
