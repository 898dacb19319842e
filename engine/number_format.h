#pragma once
// Numbers as the game shows them, after the .NET-style standard formats it was written with:
//   "N0", "N1", "N2"…  fixed decimals, with the device group separator when groupSeparators
//                     ("N" alone is "N2")
//   "F0", "F1"…        fixed decimals, never grouped ("F" alone is "F2")
//   "D", "D2"…         a whole number, zero-padded to at least that many digits, never grouped
//   "0", "0.0", "0.00" a whole number or fixed decimals, never grouped
// Rounding is half away from zero on the exact value of the double, the sign is "-" and a
// result that rounds to zero has no sign. An unknown format is logged and formatted as "0".
#include <string>
#include <string_view>

namespace eng {

std::string FormatN0(long long value, bool groupSeparators);
std::string FormatNumber(double value, std::string_view format, bool groupSeparators);

}  // namespace eng
