/*
 * Tests Result<T, E>. Each held value must be built and destroyed exactly once across copies,
 * moves and assignments between the value and error states. Errors must copy independently and
 * pass through LARKSPIRE_TRY. Reaching for the absent side must throw std::bad_variant_access.
 * Counted tracks live instances through one static counter.
 */
#include "larkspire/core/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <variant>

namespace larkspire::core {
namespace {

// Counts the values alive, so that a value built twice or dropped twice shows.
struct Counted {
  // Shared by every instance, so the test resets it before counting.
  static inline int alive = 0;
  int number = 0;
  explicit Counted(int n) : number(n) { ++alive; }
  Counted(const Counted& other) : number(other.number) { ++alive; }
  Counted(Counted&& other) noexcept : number(other.number) { ++alive; }
  // Assignment copies number but neither adds nor removes a live instance, so the count changes
  // only through construction and destruction.
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) = default;
  ~Counted() { --alive; }
};

struct Wrapped {
  explicit Wrapped(std::string text) : text(std::move(text)) {}
  std::string text;
};

Result<int, std::string> refuse(const std::string& why) {
  return fail(why);
}
Result<int, std::string> passes_on(const std::string& why) {
  // LARKSPIRE_TRY gives the value or returns the error from passes_on at once, so the + 1 is
  // skipped when refuse fails.
  return LARKSPIRE_TRY(refuse(why)) + 1;
}
Result<int, Wrapped> converts(const std::string& why) {
  // The error types differ here: the string error becomes a Wrapped through its explicit
  // constructor, as the text check below shows.
  return LARKSPIRE_TRY(refuse(why));
}

TEST(Result, ValuesAreBuiltAndDroppedOnce) {
  Counted::alive = 0;
  {
    Result<Counted, std::string> first(std::in_place, 7);
    Result<Counted, std::string> copy = first;
    Result<Counted, std::string> moved = std::move(first);
    // Three are alive because moving builds a new Counted and leaves first holding its moved-from
    // one.
    EXPECT_EQ(Counted::alive, 3);
    EXPECT_EQ(copy->number, 7);
    EXPECT_EQ(moved->number, 7);

    copy = fail(std::string("gone"));  // the value it held is dropped
    EXPECT_EQ(Counted::alive, 2);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error(), "gone");

    copy = moved;  // a value over an error
    EXPECT_EQ(Counted::alive, 3);
    EXPECT_EQ(copy->number, 7);
    // The temporary Counted(9) and the temporary Result die at the end of the statement, so the
    // count settles back at 3.
    moved = Result<Counted, std::string>(Counted(9));  // a value over a value
    EXPECT_EQ(Counted::alive, 3);
    EXPECT_EQ(moved->number, 9);
  }
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Result, ErrorsAreCopiedWholeAndPassedOn) {
  Result<Counted, std::string> refused = fail(std::string("no room"));
  Result<Counted, std::string> copy = refused;
  copy.error() += " left";
  EXPECT_EQ(refused.error(), "no room");
  EXPECT_EQ(copy.error(), "no room left");

  auto passed = passes_on("locked");
  ASSERT_FALSE(passed.has_value());
  EXPECT_EQ(passed.error(), "locked");

  auto converted = converts("offline");
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(converted.error().text, "offline");

  Result<int, std::string> value = 4;
  value = refuse("late");
  EXPECT_EQ(value.error(), "late");
  value = 5;
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 5);
}

TEST(Result, ReachingForWhatIsNotThereThrows) {
  // As std::get on the variant it once was: a fault the callers' guards catch, not a wild read.
  Result<std::string, std::string> value = std::string("v");
  Result<std::string, std::string> error = fail(std::string("e"));
  EXPECT_THROW((void)error.value(), std::bad_variant_access);
  EXPECT_THROW((void)value.error(), std::bad_variant_access);
  Result<std::string, std::string> taken = std::move(error);
  EXPECT_EQ(taken.error(), "e");
  EXPECT_THROW((void)error.error(), std::bad_variant_access);

  static_assert(!std::is_copy_constructible_v<Result<std::unique_ptr<int>, std::string>>);
  static_assert(std::is_copy_constructible_v<Result<int, std::string>>);
}

}  // namespace
}  // namespace larkspire::core
