#include "app/coordinate_entry.hpp"

#include <gtest/gtest.h>

#include <array>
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
const std::string kPrompts = std::string{kPromptX} + std::string{kPromptY};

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

  EXPECT_EQ(out.str(), kPrompts);
  EXPECT_EQ(p.x, c.x);
  EXPECT_EQ(p.y, c.y);
  EXPECT_EQ(in.fail(), c.failed);
  EXPECT_EQ(in.eof(), c.at_end);
  in.clear();
  const std::string rest{std::istreambuf_iterator<char>{in}, {}};
  EXPECT_EQ(rest, c.rest);
}

// The table the program's tests share, one row a PLANE_ENTRY_CASE.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the rows are C++ and data at once.
#define PLANE_ENTRY_CASE(name, input, x, y, failed, at_end, rest) \
  EntryCase{#name, input, x, y, failed, at_end, rest},
constexpr auto kCases = std::to_array<EntryCase>({
#include "app/entry_cases.inc"
});
#undef PLANE_ENTRY_CASE

INSTANTIATE_TEST_SUITE_P(Inputs, EntryTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EntryCase>& row) {
                           return std::string{row.param.name};
                         });

TEST(EnterPointTest, FailedStreamIsNotReadAndLeavesTheOrigin) {
  std::istringstream in{"3 4\n"};
  in.setstate(std::ios::failbit);
  std::ostringstream out;

  const Point p = enter_point(in, out);

  EXPECT_EQ(out.str(), kPrompts);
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
  // Characters '3' and '\n' are taken while only the first prompt is out; then
  // '4' and the '\n' that ends it while both prompts are.
  const std::string first{kPromptX};
  const std::vector<std::string> expected{first, first, kPrompts, kPrompts};
  EXPECT_EQ(source.seen(), expected);
}

}  // namespace
}  // namespace plane
