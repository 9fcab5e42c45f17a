#include "service/rules/ExpressionOperations.h"

#include <algorithm>
#include <cmath>

namespace service::rules::evaluation {

double utf16Length(std::string_view text) {
  size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    units += byte >= 0xF0 ? 2 : 1;
  }
  return static_cast<double>(units);
}

// Knuth–Morris–Pratt: linear in both texts.
bool containsText(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  std::vector<size_t> fallback(part.size(), 0);
  for (size_t i = 1, k = 0; i < part.size(); ++i) {
    while (k > 0 && part[i] != part[k]) k = fallback[k - 1];
    if (part[i] == part[k]) ++k;
    fallback[i] = k;
  }
  for (size_t i = 0, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != part[k]) k = fallback[k - 1];
    if (text[i] == part[k]) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

std::optional<std::vector<std::string>> childPath(const std::string& text) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t slash = std::min(text.find('/', start), text.size());
    if (slash == start) return std::nullopt;
    segments.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return segments;
}

std::optional<double> computeArithmetic(char op, double a, double b) {
  double result = 0;
  switch (op) {
    case '+': result = a + b; break;
    case '-': result = a - b; break;
    case '*': result = a * b; break;
    case '/':
      if (b == 0) return std::nullopt;
      result = a / b;
      break;
    case '%':
      if (b == 0) return std::nullopt;
      result = std::fmod(a, b);
      break;
    default: return std::nullopt;
  }
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

}  // namespace service::rules::evaluation
