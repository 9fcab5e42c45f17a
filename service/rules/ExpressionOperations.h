#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rule language's operations on plain texts and numbers, for the evaluator. Pure; any
// thread; linear in their inputs.
namespace service::rules::evaluation {

// The length of `text` (UTF-8) in UTF-16 code units, as the hosted language counts it.
double utf16Length(std::string_view text);

// Whether `part` occurs in `text`.
bool containsText(std::string_view text, std::string_view part);

// The segments of a child() argument ("a/b" names a grandchild); none when one is empty.
std::optional<std::vector<std::string>> childPath(const std::string& text);

// a `op` b for + - * / %; none (an error) for a division by zero or a result that is not finite.
std::optional<double> computeArithmetic(char op, double a, double b);

}  // namespace service::rules::evaluation
