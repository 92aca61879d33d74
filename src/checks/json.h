// SPDX-License-Identifier: GPL-3.0-or-later
// JSON as the check's report and the results journal write it, and a small reader for the
// journal's own lines.
//
// The writer makes one compact line (no line breaks inside, so one record is one line of the
// journal); strings are UTF-8 and escaped as the standard asks, control characters as \u00XX.
// The reader takes any standard JSON text into a tree of values; it is meant for lines this
// program wrote and gives up (nullopt) on anything else.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace checks {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of an object.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(std::int64_t value);
  JsonWriter& Number(double value, int decimals);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  const std::string& text() const { return text_; }

 private:
  void Separate();

  std::string text_;
  // Per open object or array: whether it has a member yet.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

// The text of `text` as a JSON string, quotes included.
std::string JsonQuote(std::string_view text);

struct JsonValue {
  using Object = std::map<std::string, JsonValue, std::less<>>;
  using Array = std::vector<JsonValue>;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

  const JsonValue* Find(std::string_view key) const;
  // The member's text or number, or the fallback when it is missing or of another kind.
  std::string Text(std::string_view key, std::string fallback = "") const;
  double Number(std::string_view key, double fallback = 0) const;
  const Array* Items(std::string_view key) const;
};

std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace checks
