// SPDX-License-Identifier: GPL-3.0-or-later
#include "checks/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace checks {

// ---- Writer ----

void JsonWriter::Separate() {
  // Key() has already called this and written any comma, so the value after it only uses up the
  // flag.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // For {"a":1,"b":2} the entry pushed by BeginObject is false at "a", so no comma is written, and
  // true at "b", so one is. At the top level the stack is empty and nothing is written, so the
  // caller puts one value there.
  if (!has_member_.empty()) {
    if (has_member_.back()) text_ += ',';
    has_member_.back() = true;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  Separate();
  text_ += '{';
  // Pushed after Separate(), which must mark this object as a member of its parent and not of
  // itself.
  has_member_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  text_ += '}';
  has_member_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Separate();
  text_ += '[';
  has_member_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  text_ += ']';
  has_member_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  Separate();
  text_ += JsonQuote(name);
  text_ += ':';
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  Separate();
  text_ += JsonQuote(text);
  return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value) {
  Separate();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value, int decimals) {
  Separate();
  // NaN lands here as well. A reader that asks for this member with JsonValue::Number() then gets
  // its fallback, since null is not a double.
  if (!std::isfinite(value)) {
    text_ += "null";  // JSON has no infinity
    return *this;
  }
  char digits[64];
  // Fixed notation writes large values out in full and the buffer keeps 63 characters, so value
  // and decimals must stay within that.
  std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
  text_ += digits;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  Separate();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  Separate();
  text_ += "null";
  return *this;
}

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as less than
    // 0x20; the cast lets it pass through unescaped.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + '"';
}

// ---- Reader ----

const JsonValue* JsonValue::Find(std::string_view key) const {
  const auto* object = std::get_if<Object>(&value);
  // A value that is no object answers like one without the key, so callers have a single case to
  // test. The pointer returned below is into this tree and lasts only as long as the member does.
  if (!object) return nullptr;
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

std::string JsonValue::Text(std::string_view key, std::string fallback) const {
  const JsonValue* v = Find(key);
  if (!v) return fallback;
  if (const auto* s = std::get_if<std::string>(&v->value)) return *s;
  if (const auto* d = std::get_if<double>(&v->value)) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.15g", *d);
    return digits;
  }
  return fallback;
}

double JsonValue::Number(std::string_view key, double fallback) const {
  const JsonValue* v = Find(key);
  if (!v) return fallback;
  if (const auto* d = std::get_if<double>(&v->value)) return *d;
  return fallback;
}

const JsonValue::Array* JsonValue::Items(std::string_view key) const {
  const JsonValue* v = Find(key);
  return v ? std::get_if<Array>(&v->value) : nullptr;
}

namespace {

// Recursive descent: Value() calls itself for members and items, pos_ only moves forward, and the
// first nullopt is handed up at once, so a bad line gives no partial tree. The text is only viewed
// and must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document() {
    auto v = Value(0);
    SkipSpace();
    // Anything but white space after the value fails the whole text, so two records on one line
    // are refused.
    if (!v || pos_ != text_.size()) return std::nullopt;
    return v;
  }

 private:
  // Deeper than any record of ours; a line nested further is no line of ours.
  static constexpr int kMaxDepth = 32;

  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // No word boundary is checked: "truex" passes here, and the x left over then fails at the next
    // Take() or at the end check in Document().
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::optional<JsonValue> Value(int depth) {
    // The outermost value has depth 0, so 33 nested levels pass. The limit bounds the recursion
    // and with it the stack.
    if (depth > kMaxDepth) return std::nullopt;
    SkipSpace();
    if (pos_ >= text_.size()) return std::nullopt;
    const char c = text_[pos_];
    JsonValue v;
    if (c == '{') {
      ++pos_;
      JsonValue::Object object;
      // Empty objects are handled before the loop, so a comma must be followed by another key and
      // {"a":1,} is refused.
      if (!Take('}')) {
        do {
          SkipSpace();
          auto key = StringValue();
          if (!key || !Take(':')) return std::nullopt;
          auto member = Value(depth + 1);
          if (!member) return std::nullopt;
          // A repeated key keeps its last value.
          object.insert_or_assign(std::move(*key), std::move(*member));
        } while (Take(','));
        if (!Take('}')) return std::nullopt;
      }
      v.value = std::move(object);
    } else if (c == '[') {
      ++pos_;
      JsonValue::Array array;
      if (!Take(']')) {
        do {
          auto item = Value(depth + 1);
          if (!item) return std::nullopt;
          array.push_back(std::move(*item));
        } while (Take(','));
        if (!Take(']')) return std::nullopt;
      }
      v.value = std::move(array);
    } else if (c == '"') {
      auto s = StringValue();
      if (!s) return std::nullopt;
      v.value = std::move(*s);
    } else if (Word("true")) {
      v.value = true;
    } else if (Word("false")) {
      v.value = false;
    } else if (Word("null")) {
      v.value = nullptr;
    } else {
      const std::size_t start = pos_;
      while (pos_ < text_.size() &&
             std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos)
        ++pos_;
      if (start == pos_) return std::nullopt;
      // strtod needs a terminated string, hence the copy. It must also use up every character
      // collected: "1-2" stops after the 1 and is refused.
      const std::string number(text_.substr(start, pos_ - start));
      char* end = nullptr;
      const double d = std::strtod(number.c_str(), &end);
      if (end != number.c_str() + number.size()) return std::nullopt;
      v.value = d;
    }
    return v;
  }

  std::optional<std::string> StringValue() {
    if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
    ++pos_;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return std::nullopt;
          const std::string hex(text_.substr(pos_, 4));
          pos_ += 4;
          char* end = nullptr;
          const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
          if (end != hex.c_str() + 4) return std::nullopt;
          // UTF-8 of the code unit; surrogate pairs are not written by this program.
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            // U+00FC takes two bytes: 0xFC >> 6 is 3, giving 0xC3, and the low six bits 0x3C give
            // 0xBC.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          out += e;  // \" \\ \/
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<JsonValue> ParseJson(std::string_view text) {
  return Parser(text).Document();
}

}  // namespace checks
