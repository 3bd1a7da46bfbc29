/*
 * Folds, cuts and searches texts byte by byte, reads BASIC-style numbers and writes UTF-8, with no
 * state kept between calls. The searches that ignore case cut a piece of the text and hand it to
 * SameIgnoringCase, which folds both sides with LowerAscii. NumericValue passes a text starting
 * with & to RadixValue and turns any other into a string of digits and a power of ten for strtod.
 */
#include "text/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    // Plain char may be signed; code 132 would then be negative and match no case below.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 'a' + 'A');
    } else {
      switch (c) {  // the CP437 letters that have capitals in CP437
        case 132: c = 142; break;
        case 148: c = 153; break;
        case 129: c = 154; break;
        case 130: c = 144; break;
        case 164: c = 165; break;
        case 134: c = 143; break;
        case 135: c = 128; break;
        default: break;
      }
    }
    ch = static_cast<char>(c);
  }
  return out;
}

std::string TrimLeft(std::string_view text) {
  std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string BeforeFirst(std::string_view text, std::string_view separator) {
  // find reports an empty separator at 0, which would cut the text to nothing, so the whole text
  // is returned first.
  if (text.empty() || separator.empty()) return std::string(text);
  std::size_t at = text.find(separator);
  return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool EndsInIgnoringCase(std::string_view text, std::string_view end) {
  // The strict > keeps the subtraction from wrapping and turns down a text that is no more than
  // the ending, such as .BRC against .brc.
  return text.size() > end.size() && SameIgnoringCase(text.substr(text.size() - end.size()), end);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  // Written as a sum because text.size() - part.size() would wrap when part is the longer. An
  // empty part matches at 0, even in an empty text.
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (SameIgnoringCase(text.substr(at, part.size()), part)) return true;
  }
  return false;
}

// The result points into path's own bytes and is valid only as long as they are.
std::string_view AfterLastSlash(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> SwitchWords(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = text.find_first_not_of(" \t"); at != std::string_view::npos;
       at = text.find_first_not_of(" \t", at)) {
    // The last word may have no blank after it: min turns npos into the text's size, and the next
    // search from there finds nothing and ends the loop.
    const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

namespace {

constexpr int kSignificantDigits = 18;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Above every radix in use, so any other character ends the number in RadixValue.
  return 99;
}

// "&H1F", "&O17", "&Q17", "&B101", "&17": a 16-bit value read as signed.
double RadixValue(std::string_view text) {
  int radix = 8;
  // Starts past the &. A character that names no radix is not skipped but tried as an octal digit:
  // &17 is 1 * 8 + 7 = 15, and &8 is 0.
  std::size_t i = 1;
  if (i < text.size()) {
    switch (text[i]) {
      case 'H': case 'h': radix = 16; ++i; break;
      case 'O': case 'o': case 'Q': case 'q': radix = 8; ++i; break;
      case 'B': case 'b': radix = 2; ++i; break;
      default: break;
    }
  }
  long value = 0;
  for (; i < text.size() && DigitValue(text[i]) < radix; ++i) {
    value = value * radix + DigitValue(text[i]);
    // Checked after each digit, so value cannot overflow however many digits follow: &H10000
    // reaches 65536 and gives 0.
    if (value > 65535) return 0;
  }
  // The upper half of the 16-bit range wraps to negative: 65535 becomes -1 and 32768 becomes
  // -32768.
  return static_cast<double>(value > 32767 ? value - 65536 : value);
}

}  // namespace

double NumericValue(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t\n");
  if (i == std::string_view::npos) return 0;
  text.remove_prefix(i);
  if (text[0] == '&') return RadixValue(text);

  // Rebuild the number in a form strtod reads, keeping only the first
  // significant digits and accounting for the rest in the exponent.
  std::string digits;
  bool negative = false;
  long exponent = 0;  // power of ten applied to the digits as an integer
  i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool seen_point = false;
  bool any_digit = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any_digit = true;
    // Leading zeros take none of the 18 places, but those after the point still lower the
    // exponent: 0.00000015 counts six zeros and two digits, giving 15e-8.
    if (digits.empty() && c == '0') {
      if (seen_point) --exponent;
      continue;
    }
    if (static_cast<int>(digits.size()) < kSignificantDigits) {
      digits += c;
      if (seen_point) --exponent;
    } else if (!seen_point) {
      // A digit too many before the point still multiplies by ten: 1 with 20 zeros keeps 18 digits
      // and gets exponent 3. After the point it is simply dropped.
      ++exponent;
    }
  }
  if (!any_digit) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    long written = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Stops growing at six digits, so it cannot overflow; the remaining digits are still passed
      // over.
      if (written < 100000) written = written * 10 + (text[i] - '0');
    }
    exponent += exp_negative ? -written : written;
  }
  if (digits.empty()) return negative ? -0.0 : 0.0;
  // The form has no decimal point, so strtod reads it alike whatever point the locale uses.
  std::string form = digits + "e" + std::to_string(exponent);
  double value = std::strtod(form.c_str(), nullptr);
  return negative ? -value : value;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return upper;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  // The low six bits end every form longer than one byte: E9 hex becomes C3 A9.
  out += static_cast<char>(0x80 | (c & 0x3F));
}
