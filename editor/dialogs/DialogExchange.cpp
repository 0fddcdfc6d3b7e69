/*
 * Converts between numbers and the text of dialog fields, taking the allowed range from the
 * field's own label. Typed text goes through ParseExchangeNumber, then CheckValueRange, and is
 * stored last, so a refused entry leaves the caller's value unchanged and fills the message
 * instead. The format functions go the other way.
 */
#include "editor/dialogs/DialogExchange.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

const char* const kPleaseEnterANumber = "Please enter a number.";

namespace {

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

// The value counts only when the side is not open; the text keeps the bound as the label writes
// it, for the message.
struct Bound {
  bool open = true;  // no bound on this side
  bool inclusive = false;
  double value = 0;
  std::string text;
};

struct Range {
  bool present = false;
  std::string name;
  std::string bracketed;
  Bound lower, upper;
};

// "Speed (0, 100]" gives the name "Speed ", an exclusive lower bound 0 and an inclusive upper
// bound 100. The name keeps its trailing blank because the message is joined straight onto it.
Range ParseRange(const std::string& label) {
  Range range;
  // The last bracket of either kind opens the range, so in "Width (m) [0, 5]" the "(m)" stays part
  // of the name.
  const size_t round = label.rfind('('), square = label.rfind('[');
  size_t open = std::string::npos;
  if (round != std::string::npos && (square == std::string::npos || round > square))
    open = round;
  else
    open = square;
  if (open == std::string::npos) return range;
  const size_t roundClose = label.rfind(')'), squareClose = label.rfind(']');
  size_t close = std::string::npos;
  if (roundClose != std::string::npos &&
      (squareClose == std::string::npos || roundClose > squareClose))
    close = roundClose;
  else
    close = squareClose;
  const size_t comma = label.rfind(',');
  // Without a comma between the brackets the label has no range, as with "Width (m)".
  if (comma == std::string::npos || comma < open || close == std::string::npos || close < comma)
    return range;
  range.present = true;
  range.name = label.substr(0, open);
  if (range.name.empty()) range.name = "Value ";
  range.bracketed = label.substr(open, close - open + 1);
  range.lower.inclusive = label[open] == '[';
  range.upper.inclusive = label[close] == ']';
  range.lower.text = WithoutBlanks(label.substr(open + 1, comma - open - 1));
  range.upper.text = WithoutBlanks(label.substr(comma + 1, close - comma - 1));
  const std::string& low = range.lower.text;
  // Blanks are already gone, so "- ~" also reads as no lower bound.
  range.lower.open = strcasecmp(low.c_str(), "-~") == 0 || strcasecmp(low.c_str(), "-inf") == 0;
  if (!range.lower.open) range.lower.value = std::strtod(low.c_str(), nullptr);
  const std::string& high = range.upper.text;
  range.upper.open = strcasecmp(high.c_str(), "~") == 0 || strcasecmp(high.c_str(), "inf") == 0;
  if (!range.upper.open) range.upper.value = std::strtod(high.c_str(), nullptr);
  return range;
}

}  // namespace

bool CheckValueRange(double value, const std::string& label, std::string* message) {
  const Range range = ParseRange(label);
  // A label without a range accepts any value.
  if (!range.present) return true;
  const Bound& low = range.lower;
  const Bound& high = range.upper;
  const bool aboveLow =
      low.open || (low.inclusive ? value >= low.value : value > low.value);
  const bool belowHigh =
      high.open || (high.inclusive ? value <= high.value : value < high.value);
  if (aboveLow && belowHigh) return true;
  if (message) {
    // At least one side is bounded here, since a range open on both sides has already passed. For
    // "Speed (0, ~)" and value 0 the text ends in "greater than 0".
    if (low.open)
      *message = range.name + "is out of range. The value should be less than " +
                 (high.inclusive ? "or equal to " : "") + high.text;
    else if (high.open)
      *message = range.name + "is out of range. The value should be greater than " +
                 (low.inclusive ? "or equal to " : "") + low.text;
    else
      *message = range.name + "is out of range. The valid value range is " + range.bracketed;
  }
  return false;
}

bool ParseExchangeNumber(const std::string& text, double& value) {
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  char* end = nullptr;
  const double parsed = std::strtod(begin, &end);
  // Nothing was read: the text is empty, blank or does not start with a number.
  if (end == begin) return false;
  const char* rest = end;
  while (*rest == ' ' || *rest == '\t') ++rest;
  // Only blanks may follow the number, so "12px" is refused.
  if (*rest) return false;
  // A text that reads as nothing but 0 must say so.
  if (parsed == 0 && *begin != '0') return false;
  // strtod also reads "inf" and "nan", and gives infinity for an overflow such as "1e999".
  if (!std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

std::string FormatExchangeDouble(double value) {
  char text[40];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
  std::snprintf(text, sizeof text, "%.*g", 15, value);
  return text;
}

std::string FormatExchangeFloat(float value) {
  char text[40];
  // Six digits suit a float's precision: 0.1f widens to about 0.10000000149 and still shows as
  // 0.1.
  std::snprintf(text, sizeof text, "%.6g", double(value));
  return text;
}

bool ExchangeDoubleIn(const std::string& typed, const std::string& label, double& value,
                      std::string& message) {
  double parsed = 0;
  if (!ParseExchangeNumber(typed, parsed)) {
    message = kPleaseEnterANumber;
    return false;
  }
  if (!CheckValueRange(parsed, label, &message)) return false;
  value = parsed;
  return true;
}

bool ExchangeFloatIn(const std::string& typed, const std::string& label, float& value,
                     std::string& message) {
  double parsed = 0;
  // The limit lies just below the largest float, so the conversion at the end cannot overflow.
  if (!ParseExchangeNumber(typed, parsed) || std::fabs(parsed) > 3.4e38) {
    message = kPleaseEnterANumber;
    return false;
  }
  // Checked as a double, before narrowing: 0.1 passes "[0, 0.1]", whereas the nearest float is
  // slightly above 0.1 and would fail.
  if (!CheckValueRange(parsed, label, &message)) return false;
  value = float(parsed);
  return true;
}
