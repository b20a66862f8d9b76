// The page tells a write refused as changed elsewhere by words in the back end's error text: the
// words the page looks for, read from its source, stand in the client's conflict text.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "larkspire/client/client_error.hpp"

namespace larkspire::desktop {
namespace {

// The string of `export const CONFLICT_WORDS = "...";` in the page's source; empty when absent.
std::string page_conflict_words() {
  std::ifstream in(LARKSPIRE_PAGE_CONFLICT_SOURCE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  static const std::regex declaration(R"re(export const CONFLICT_WORDS = "([^"\\]+)";)re");
  std::smatch found;
  if (!std::regex_search(source, found, declaration)) return {};
  return found[1].str();
}

TEST(ConflictWords, TheBackEndsConflictTextHoldsTheWordsThePageLooksFor) {
  const std::string words = page_conflict_words();
  ASSERT_FALSE(words.empty()) << "no CONFLICT_WORDS constant in " << LARKSPIRE_PAGE_CONFLICT_SOURCE;
  const std::string text = client::ClientError::of(client::ClientErrorKind::Conflict).message();
  EXPECT_NE(text.find(words), std::string::npos) << '"' << text << "\" lacks \"" << words << '"';
}

}  // namespace
}  // namespace larkspire::desktop
