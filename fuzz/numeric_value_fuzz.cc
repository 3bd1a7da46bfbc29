// NumericValue on arbitrary bytes: it never fails and never gives NaN, and
// its value agrees with a reference reading of the same rules, built on
// strtod for the decimal form and on plain integer arithmetic for the
// "&" forms.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/text.h"

namespace {

void Report(const char* what, std::string_view input, double expected, double actual) {
  std::fprintf(stderr, "numeric_value_fuzz: %s: expected %.17g, got %.17g for %zu bytes\n",
               what, expected, actual, input.size());
  std::abort();
}

int Digit(char c, int radix) {
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < radix ? value : -1;
}

// "&" [H|O|Q|B] digits: a 16-bit value read as signed, 0 past 65535.
double RadixReference(std::string_view text) {
  int radix = 8;
  std::size_t i = 1;
  if (i < text.size()) {
    char letter = text[i];
    if (letter == 'H' || letter == 'h') radix = 16;
    if (letter == 'B' || letter == 'b') radix = 2;
    if (letter == 'H' || letter == 'h' || letter == 'B' || letter == 'b' || letter == 'O' ||
        letter == 'o' || letter == 'Q' || letter == 'q') {
      ++i;
    }
  }
  std::int64_t value = 0;
  for (; i < text.size() && Digit(text[i], radix) >= 0; ++i) {
    value = value * radix + Digit(text[i], radix);
    if (value > 65535) return 0;
  }
  return static_cast<double>(value >= 32768 ? value - 65536 : value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with at most one point, an exponent: rewritten as
// "0.<first 18 significant digits>e<exponent>" for strtod.
double DecimalReference(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;   // all mantissa digits, the point left out
  long whole = 0;       // how many of them stand before the point
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (IsDigit(text[i])) {
      digits += text[i];
      if (!point) ++whole;
    } else {
      break;
    }
  }
  if (digits.empty()) return 0;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      // Any exponent this large overflows or underflows whatever the digits.
      if (exponent < 10000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  // The value is 0.<digits> times ten to the power whole + exponent.
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return negative ? -0.0 : 0.0;
  long scale = whole - static_cast<long>(first) + exponent;
  std::string form = "0." + digits.substr(first, 18) + "e" + std::to_string(scale);
  double value = std::strtod(form.c_str(), nullptr);
  return negative ? -value : value;
}

double Reference(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  return text[0] == '&' ? RadixReference(text) : DecimalReference(text);
}

bool PureHex(std::string_view text) {
  if (text.size() < 2 || text[0] != '&' || (text[1] != 'H' && text[1] != 'h')) return false;
  for (char c : text.substr(2)) {
    if (Digit(c, 16) < 0) return false;
  }
  return true;
}

// "&H" and hex digits, computed on its own: no more than four significant
// digits fit in 16 bits.
double HexReference(std::string_view text) {
  std::string_view digits = text.substr(2);
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  digits.remove_prefix(first);
  if (digits.size() > 4) return 0;
  long value = std::strtol(std::string(digits).c_str(), nullptr, 16);
  return static_cast<double>(value > 0x7FFF ? value - 0x10000 : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  double actual = NumericValue(input);
  if (std::isnan(actual)) Report("NaN", input, 0, actual);
  if (PureHex(input)) {
    double hex = HexReference(input);
    if (hex != actual) Report("&H value", input, hex, actual);
  }
  double expected = Reference(input);
  if (expected != actual) Report("value", input, expected, actual);
  return 0;
}
