#include "app/coordinate_entry.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace plane {
namespace {

constexpr float kMax = std::numeric_limits<float>::max();

struct EntryCase {
  const char* name;
  const char* input;
  float x;
  float y;
  bool failed;       // the stream is left failed
  bool at_end;       // the stream has met the end of its input
  const char* rest;  // what stays unread in the input
};

void PrintTo(const EntryCase& row, std::ostream* os) { *os << row.name; }

class EntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, ReadsBothCoordinatesAfterTheirPrompts) {
  const EntryCase& c = GetParam();
  std::istringstream in{c.input};
  std::ostringstream out;

  const Point p = enter_point(in, out);

  EXPECT_EQ(out.str(), "X: Y: ");
  EXPECT_EQ(p.x, c.x);
  EXPECT_EQ(p.y, c.y);
  EXPECT_EQ(in.fail(), c.failed);
  EXPECT_EQ(in.eof(), c.at_end);
  in.clear();
  const std::string rest{std::istreambuf_iterator<char>{in}, {}};
  EXPECT_EQ(rest, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EntryTest,
    testing::Values(
        EntryCase{"OneLine", "3 4\n", 3.0F, 4.0F, false, false, "\n"},
        EntryCase{"TwoLines", "3\n4\n", 3.0F, 4.0F, false, false, "\n"},
        EntryCase{"CrlfLineEnds", "3\r\n4\r\n", 3.0F, 4.0F, false, false, "\r\n"},
        EntryCase{"LeadingSpacesSignAndExponent", "  -2.5e1\n7\n", -25.0F, 7.0F, false, false,
                  "\n"},
        EntryCase{"AnyWhitespaceBetween", "\t\v\f1.5\r \n+2E-1 ", 1.5F, 0.2F, false, false, " "},
        EntryCase{"NumberEndsAtFirstForeignCharacter", "1.5;2.5;", 1.5F, 0.0F, true, false,
                  ";2.5;"},
        EntryCase{"SecondNumberLeavesTheRest", "1 2.5rest", 1.0F, 2.5F, false, false, "rest"},
        EntryCase{"SecondNumberAtEndOfInput", "1 2", 1.0F, 2.0F, false, true, ""},
        EntryCase{"LettersFailFirstReadAndSkipSecond", "abc\n", 0.0F, 0.0F, true, false, "abc\n"},
        EntryCase{"EmptyInput", "", 0.0F, 0.0F, true, true, ""},
        EntryCase{"OnlyWhitespace", " \n\n", 0.0F, 0.0F, true, true, ""},
        EntryCase{"InputEndsAfterFirstNumber", "3", 3.0F, 0.0F, true, true, ""},
        EntryCase{"LettersInsteadOfSecondNumber", "3 abc\n", 3.0F, 0.0F, true, false, "abc\n"},
        EntryCase{"LoneSign", "-\n4\n", 0.0F, 0.0F, true, false, "\n4\n"},
        EntryCase{"ExponentMarkerWithoutDigits", "3e\n4\n", 0.0F, 0.0F, true, false, "\n4\n"},
        EntryCase{"HexPrefixEndsTheNumberAtX", "0x10 4", 0.0F, 0.0F, true, false, "x10 4"},
        EntryCase{"TooLargeFailsAndSkipsSecond", "1e39 5\n", kMax, 0.0F, true, false, " 5\n"},
        EntryCase{"TooLargeNegative", "-1e39 5\n", -kMax, 0.0F, true, false, " 5\n"}),
    [](const testing::TestParamInfo<EntryCase>& row) { return std::string{row.param.name}; });

TEST(EnterPointTest, FailedStreamIsNotReadAndLeavesTheOrigin) {
  std::istringstream in{"3 4\n"};
  in.setstate(std::ios::failbit);
  std::ostringstream out;

  const Point p = enter_point(in, out);

  EXPECT_EQ(out.str(), "X: Y: ");
  EXPECT_EQ(p.x, 0.0F);
  EXPECT_EQ(p.y, 0.0F);
  in.clear();
  EXPECT_EQ(in.tellg(), 0) << "no input may be consumed";
}

// Takes nothing: every write fails, as on a full device.
class RefusingOutput : public std::streambuf {
 protected:
  int_type overflow(int_type /*c*/) override { return traits_type::eof(); }
};

TEST(EnterPointTest, LostPromptsLeaveTheReadsAsTheyAre) {
  RefusingOutput sink;
  std::ostream out{&sink};
  std::istringstream in{"3 4\n"};
  in.tie(&out);

  const Point p = enter_point(in, out);

  EXPECT_TRUE(out.bad());
  EXPECT_EQ(p.x, 3.0F);
  EXPECT_EQ(p.y, 4.0F);
  const std::string rest{std::istreambuf_iterator<char>{in}, {}};
  EXPECT_EQ(rest, "\n");
}

// Hands out its text one character at a time and notes, on each request for
// more, what has been written to the watched output so far.
class WatchingInput : public std::streambuf {
 public:
  WatchingInput(std::string text, const std::ostringstream& watched)
      : text_(std::move(text)), watched_(watched) {}

  [[nodiscard]] const std::vector<std::string>& seen() const { return seen_; }

 protected:
  int_type underflow() override {
    seen_.push_back(watched_.str());
    if (next_ == text_.size()) {
      return traits_type::eof();
    }
    current_ = text_[next_++];
    setg(&current_, &current_, std::next(&current_));
    return traits_type::to_int_type(current_);
  }

 private:
  std::string text_;
  const std::ostringstream& watched_;
  std::vector<std::string> seen_;
  std::size_t next_ = 0;
  char current_ = 0;
};

TEST(EnterPointTest, EachPromptIsWrittenBeforeItsRead) {
  std::ostringstream out;
  WatchingInput source{"3\n4\n", out};
  std::istream in{&source};
  in.tie(&out);

  const Point p = enter_point(in, out);

  EXPECT_EQ(p.x, 3.0F);
  EXPECT_EQ(p.y, 4.0F);
  // Characters '3' and '\n' are taken while only "X: " is out; then '4' and
  // the '\n' that ends it while both prompts are.
  const std::vector<std::string> expected{"X: ", "X: ", "X: Y: ", "X: Y: "};
  EXPECT_EQ(source.seen(), expected);
}

}  // namespace
}  // namespace plane
