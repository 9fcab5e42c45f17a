#include "service/rules/ExpressionTokens.h"

#include <cctype>

namespace service::rules {

namespace {

using Token = ExpressionToken;

bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The symbols, longest first so that "===" is not read as "==" and "=".
constexpr const char* kSymbols[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||", "<", ">", "!",
                                    "(",   ")",   "[",  "]",  ",",  ".",  "-",  "+",  "*", "/", "%"};

class Tokenizer {
 public:
  explicit Tokenizer(const std::string& text) : text_(text) {}

  platform::Result<std::vector<Token>> run() {
    if (!tokenize()) return platform::invalid(error_);
    return std::move(tokens_);
  }

 private:
  void failAt(size_t offset, const std::string& message) {
    if (error_.empty()) error_ = message + " (at character " + std::to_string(offset + 1) + ")";
  }

  bool endsOperand() const {
    if (tokens_.empty()) return false;
    const Token& last = tokens_.back();
    switch (last.type) {
      case Token::Type::identifier:
      case Token::Type::string:
      case Token::Type::number:
      case Token::Type::pattern: return true;
      case Token::Type::symbol: return last.text == ")" || last.text == "]";
      case Token::Type::end: return false;
    }
    return false;
  }

  bool tokenize() {
    size_t& i = scanned_;
    while (i < text_.size()) {
      const char c = text_[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
        continue;
      }
      Token token;
      token.offset = i;
      if (isAlpha(c) || c == '_' || c == '$') {
        size_t j = i + 1;
        while (j < text_.size() && (isAlpha(text_[j]) || isDigit(text_[j]) || text_[j] == '_' || text_[j] == '$')) ++j;
        token.type = Token::Type::identifier;
        token.text = text_.substr(i, j - i);
        i = j;
      } else if (isDigit(c)) {
        size_t j = i;
        while (j < text_.size() && (isDigit(text_[j]) || text_[j] == '.')) ++j;
        if (j < text_.size() && (text_[j] == 'e' || text_[j] == 'E')) {
          ++j;
          if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
          while (j < text_.size() && isDigit(text_[j])) ++j;
        }
        token.type = Token::Type::number;
        token.text = text_.substr(i, j - i);
        i = j;
      } else if (c == '\'' || c == '"') {
        if (!scanString(token)) return false;
      } else if (c == '/' && !endsOperand()) {
        if (!scanPattern(token)) return false;
      } else {
        std::string symbol;
        for (const char* candidate : kSymbols) {
          if (text_.compare(i, std::char_traits<char>::length(candidate), candidate) == 0) {
            symbol = candidate;
            break;
          }
        }
        if (symbol.empty()) {
          failAt(i, std::string("uses \"") + c + "\", which this service does not evaluate");
          return false;
        }
        token.type = Token::Type::symbol;
        token.text = symbol;
        i += symbol.size();
      }
      tokens_.push_back(std::move(token));
    }
    Token end;
    end.offset = text_.size();
    tokens_.push_back(end);
    return true;
  }

  bool scanString(Token& token) {
    size_t& i = scanned_;
    const char quote = text_[i];
    std::string value;
    size_t j = i + 1;
    while (j < text_.size()) {
      if (text_[j] == quote) {
        token.type = Token::Type::string;
        token.text = std::move(value);
        i = j + 1;
        return true;
      }
      if (text_[j] == '\\' && j + 1 < text_.size()) {
        const char escaped = text_[j + 1];
        value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        j += 2;
      } else {
        value += text_[j++];
      }
    }
    failAt(i, "a string is not closed");
    return false;
  }

  // /body/flags, where a "/" inside a character class or after a backslash does not end it.
  bool scanPattern(Token& token) {
    size_t& i = scanned_;
    bool inClass = false;
    for (size_t j = i + 1; j < text_.size(); ++j) {
      const char c = text_[j];
      if (c == '\\') {
        ++j;
      } else if (c == '[') {
        inClass = true;
      } else if (c == ']') {
        inClass = false;
      } else if (c == '/' && !inClass) {
        size_t k = j + 1;
        while (k < text_.size() && isAlpha(text_[k])) ++k;
        token.type = Token::Type::pattern;
        token.text = text_.substr(i + 1, j - i - 1);
        token.flags = text_.substr(j + 1, k - j - 1);
        i = k;
        return true;
      }
    }
    failAt(i, "a /pattern/ is not closed");
    return false;
  }

  const std::string& text_;
  std::vector<Token> tokens_;
  size_t scanned_ = 0;
  std::string error_;
};

}  // namespace

platform::Result<std::vector<ExpressionToken>> tokenizeExpression(const std::string& text) { return Tokenizer(text).run(); }

}  // namespace service::rules
