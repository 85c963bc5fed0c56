#include "lib/request_json.h"

#include <cstdint>
#include <vector>

namespace voded {

namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// The library's own tree builder, with the arrays of argument values diverted while they hold
// nothing but byte values. Any other value in such an array hands the bytes seen so far to the
// builder as numbers, and the array is read as usual from there on.
class RequestParser : public DomParser {
 public:
  RequestParser(Json& root, WideIntegers* wide) : DomParser(root, false), wide_(wide) {}

  bool null() { return plain() && done(DomParser::null()); }
  bool boolean(bool v) { return plain() && done(DomParser::boolean(v)); }
  bool number_integer(Json::number_integer_t v) { return plain() && done(DomParser::number_integer(v)); }
  bool number_unsigned(Json::number_unsigned_t v) {
    if (collecting_ && v <= 255) {
      bytes_.push_back(static_cast<uint8_t>(v));
      return true;
    }
    return plain() && done(DomParser::number_unsigned(v));
  }
  bool number_float(Json::number_float_t v, const Json::string_t& s) {
    if (!plain()) return false;
    // Written without a fraction or an exponent: an integer too wide for the library's kinds.
    if (wide_ && s.find_first_of(".eE") == Json::string_t::npos) wide_->emplace(pointer(), s);
    return done(DomParser::number_float(v, s));
  }
  bool string(Json::string_t& v) { return plain() && done(DomParser::string(v)); }
  bool binary(Json::binary_t& v) { return plain() && done(DomParser::binary(v)); }

  bool start_object(std::size_t n) {
    if (!plain()) return false;
    open_.push_back({true, {}});
    return DomParser::start_object(n);
  }
  bool key(Json::string_t& k) {
    open_.back().key = k;
    return DomParser::key(k);
  }
  bool end_object() {
    open_.pop_back();
    return done(DomParser::end_object());
  }
  bool start_array(std::size_t n) {
    if (!plain()) return false;
    // A member of the object that is the root's "args" member.
    if (open_.size() == 2 && open_[0].is_object && open_[0].key == "args" && open_[1].is_object) {
      collecting_ = true;
      bytes_.clear();
      return true;
    }
    open_.push_back({false, {}});
    return DomParser::start_array(n);
  }
  bool end_array() {
    if (collecting_) {
      collecting_ = false;
      if (bytes_.empty()) {
        // An empty array stays an array: it is no byte string of the pages.
        return DomParser::start_array(0) && DomParser::end_array();
      }
      Json::binary_t value(std::move(bytes_));
      bytes_ = {};
      return DomParser::binary(value);
    }
    open_.pop_back();
    return done(DomParser::end_array());
  }

 private:
  // Ends a diverted array: what it held so far goes to the builder as numbers.
  bool plain() {
    if (!collecting_) return true;
    collecting_ = false;
    open_.push_back({false, {}, bytes_.size()});
    if (!DomParser::start_array(bytes_.size())) return false;
    for (uint8_t b : bytes_) {
      if (!DomParser::number_unsigned(b)) return false;
    }
    bytes_ = {};
    return true;
  }

  // A value has ended: an array goes on to its next element.
  bool done(bool ok) {
    if (!open_.empty() && !open_.back().is_object) ++open_.back().index;
    return ok;
  }

  // The JSON pointer of the value being read ("/args/minutes"); "~" and "/" in keys escaped.
  std::string pointer() const {
    std::string out;
    for (const Open& o : open_) {
      out += '/';
      if (!o.is_object) {
        out += std::to_string(o.index);
        continue;
      }
      out += json_pointer_token(o.key);
    }
    return out;
  }

  struct Open {
    bool is_object;
    std::string key;
    std::size_t index = 0;  // of an array's current element
  };
  WideIntegers* wide_;
  std::vector<Open> open_;
  bool collecting_ = false;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::string json_pointer_token(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

Json parse_request_json(std::string_view text, WideIntegers* wide) {
  Json root;
  WideIntegers found;
  RequestParser parser(root, wide ? &found : nullptr);
  const bool ok = Json::sax_parse(text, &parser, nlohmann::detail::input_format_t::json, true);
  if (!ok || parser.is_errored()) return Json(Json::value_t::discarded);
  if (wide) *wide = std::move(found);
  return root;
}

void expand_byte_string(Json& value) {
  if (!value.is_binary()) return;
  Json numbers = Json::array();
  auto& list = numbers.get_ref<Json::array_t&>();
  list.reserve(value.get_binary().size());
  for (uint8_t b : value.get_binary()) list.emplace_back(b);
  value = std::move(numbers);
}

void expand_byte_strings(Json& args) {
  if (!args.is_object()) return;
  for (auto& member : args.items()) expand_byte_string(member.value());
}

}  // namespace voded
