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
  explicit RequestParser(Json& root) : DomParser(root, false) {}

  bool null() { return plain() && DomParser::null(); }
  bool boolean(bool v) { return plain() && DomParser::boolean(v); }
  bool number_integer(Json::number_integer_t v) { return plain() && DomParser::number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) {
    if (collecting_ && v <= 255) {
      bytes_.push_back(static_cast<uint8_t>(v));
      return true;
    }
    return plain() && DomParser::number_unsigned(v);
  }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return plain() && DomParser::number_float(v, s); }
  bool string(Json::string_t& v) { return plain() && DomParser::string(v); }
  bool binary(Json::binary_t& v) { return plain() && DomParser::binary(v); }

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
    return DomParser::end_object();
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
    return DomParser::end_array();
  }

 private:
  // Ends a diverted array: what it held so far goes to the builder as numbers.
  bool plain() {
    if (!collecting_) return true;
    collecting_ = false;
    open_.push_back({false, {}});
    if (!DomParser::start_array(bytes_.size())) return false;
    for (uint8_t b : bytes_) {
      if (!DomParser::number_unsigned(b)) return false;
    }
    bytes_ = {};
    return true;
  }

  struct Open {
    bool is_object;
    std::string key;
  };
  std::vector<Open> open_;
  bool collecting_ = false;
  std::vector<uint8_t> bytes_;
};

}  // namespace

Json parse_request_json(std::string_view text) {
  Json root;
  RequestParser parser(root);
  const bool ok = Json::sax_parse(text, &parser, nlohmann::detail::input_format_t::json, true);
  if (!ok || parser.is_errored()) return Json(Json::value_t::discarded);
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
