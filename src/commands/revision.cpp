#include "commands/revision.h"

#include <nlohmann/json.hpp>

#include "lib/dispatch.h"

namespace voded {

namespace {

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the page needs only
// the description.
std::string reader_description(const std::exception& e) {
  std::string text = e.what();
  if (!text.empty() && text.front() == '[') {
    auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

// Sets `key` to `stamp` in the stored map text and answers the new text. Members it does not
// touch are carried over unchanged. Throws CommandError("битая версия поля: ...") when the stored
// text is not a JSON object (null counts as an empty one).
std::string set_rev_field(std::string_view rev, std::string_view key, const std::string& stamp) {
  // Plain json keeps its members sorted by key, which is the stored order.
  nlohmann::json map;
  try {
    map = nlohmann::json::parse(rev);
  } catch (const nlohmann::json::exception& e) {
    throw CommandError("битая версия поля: " + reader_description(e));
  }
  if (map.is_null()) map = nlohmann::json::object();
  if (!map.is_object()) throw CommandError("битая версия поля: invalid type: expected a map");
  map[std::string(key)] = stamp;
  return map.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string next_task_rev(Db& db, const std::string& task_id, std::string_view key, const std::string& stamp) {
  return set_rev_field(db.query_text("SELECT rev FROM voded WHERE id = ?1", task_id), key, stamp);
}

}  // namespace voded
