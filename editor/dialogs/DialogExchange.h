#pragma once
// Number exchange between a dialog's edit boxes and its values, with the
// range a value's label carries. A label such as "Max. Players: [1,16]"
// names the value ("Max. Players: ") and its range: '[' and ']' include
// the bound, '(' and ')' exclude it; a lower bound "-~" or "-inf" and an
// upper bound "~" or "inf" leave that side open. The last opening and the
// last closing bracket of the label count; a label without an opening
// bracket, a comma after it or a closing bracket has no range.
//
// Typed numbers may have blanks and tabs around them; anything else after
// the number, or a text that reads as 0 without starting with "0", is not a
// number. Doubles are written back with 15 significant digits, floats with
// 6.

#include <string>

extern const char* const kPleaseEnterANumber;

// Whether the value lies in the label's range; when it does not and
// `message` is given, the warning that names the range is put there.
bool CheckValueRange(double value, const std::string& label, std::string* message);

// Reads a typed number by the rules above; false leaves the value alone.
bool ParseExchangeNumber(const std::string& text, double& value);

std::string FormatExchangeDouble(double value);
std::string FormatExchangeFloat(float value);

// Exchange in of one value: the typed text read and checked against the
// label's range. False, with the value unchanged, and the message the
// dialog shows ("Please enter a number." or the range's warning).
bool ExchangeDoubleIn(const std::string& typed, const std::string& label, double& value,
                      std::string& message);
bool ExchangeFloatIn(const std::string& typed, const std::string& label, float& value,
                     std::string& message);
