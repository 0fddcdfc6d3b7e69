// Number exchange with the range a label carries: the range texts, their
// messages and the rules for typed numbers.
#include <gtest/gtest.h>

#include <string>

#include "editor/dialogs/DialogExchange.h"

namespace {

// A square bracket includes its bound and a round one excludes it. Two finite bounds make the
// message quote the range, one finite bound makes it name that limit in words, and none accepts
// the number. The text before the range names the value, with "Value" standing in when it is
// empty.
TEST(DialogExchange, RangesAndTheirMessages) {
  struct Case {
    const char* label;
    double value;
    const char* message;  // empty: in range
  };
  // In the Odd case 1.5 lies inside (1,2) but is judged by [3,4], and the earlier brackets stay
  // part of the name.
  const Case cases[] = {
      {"Size [0,10)", 10, "Size is out of range. The valid value range is [0,10)"},
      {"Size [0,10)", 0, ""},
      {"Size (0,10]", 0, "Size is out of range. The valid value range is (0,10]"},
      {"Size (0,10]", 10, ""},
      {"[ -inf , 5 ]", 6, "Value is out of range. The value should be less than or equal to 5"},
      {"Speed (-~,5)", 5, "Speed is out of range. The value should be less than 5"},
      {"Speed (-INF,5)", -1e300, ""},
      {"Life [0.5,~)", 0.25,
       "Life is out of range. The value should be greater than or equal to 0.5"},
      {"Life (0.5,inf]", 0.5, "Life is out of range. The value should be greater than 0.5"},
      {"Any (-~,~)", 1e300, ""},
      // The last brackets count; without a full range there is none.
      {"Odd (1,2) [3,4]", 1.5, "Odd (1,2) is out of range. The valid value range is [3,4]"},
      {"No range [3 4]", 100, ""},
      {"No close [3,4", 100, ""},
      {"No brackets 3,4", 100, ""},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(CheckValueRange(c.value, c.label, &message), *c.message == 0) << c.label;
    EXPECT_EQ(message, c.message) << c.label;
    // The message is optional: a null pointer gives the same verdict.
    EXPECT_EQ(CheckValueRange(c.value, c.label, nullptr), *c.message == 0) << c.label;
  }
}

TEST(DialogExchange, TypedNumbersAndTheirWritingBack) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {" 2.5\t", true, 2.5}, {"0", true, 0},      {"0.0", true, 0},   {"1e3", true, 1000},
      {"-7", true, -7},      {"2.5x", false, 0},  {"", false, 0},     {"abc", false, 0},
      {".0", false, 0},      {"-0", false, 0},    {"1 2", false, 0},  {"nan", false, 0},
      {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    // No case holds -99, so finding it afterwards proves that a refused text left the value alone.
    double value = -99;
    EXPECT_EQ(ParseExchangeNumber(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -99) << c.text;
  }
  EXPECT_EQ(FormatExchangeDouble(0.1), "0.1");
  // Doubles are written with 15 significant digits and floats with 6, which shows 0.1 as typed.
  EXPECT_EQ(FormatExchangeDouble(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(FormatExchangeFloat(1.0f / 3), "0.333333");

  double value = 1;
  std::string message;
  EXPECT_FALSE(ExchangeDoubleIn("x", "Size [0,10]", value, message));
  EXPECT_EQ(message, "Please enter a number.");
  EXPECT_FALSE(ExchangeDoubleIn("11", "Size [0,10]", value, message));
  EXPECT_EQ(message, "Size is out of range. The valid value range is [0,10]");
  // Neither the unreadable text nor the number out of range touched the value; it is stored only
  // after both checks.
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(ExchangeDoubleIn("9.5", "Size [0,10]", value, message));
  EXPECT_EQ(value, 9.5);
  float single = 0;
  // 1e39 fits a double but exceeds the largest float, about 3.4e38. The empty label sets no range,
  // so the refusal comes from the type alone.
  EXPECT_FALSE(ExchangeFloatIn("1e39", "", single, message));
  EXPECT_TRUE(ExchangeFloatIn(" 3 ", "", single, message));
  EXPECT_EQ(single, 3.0f);
}

}  // namespace
