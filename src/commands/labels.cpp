/*
 * Rejects a bad name or colour before the lock is taken or a stamp drawn, then hands the checked
 * text to update_label, the single writer here for both kinds of label.
 */
#include "commands/labels.h"

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/text.h"

namespace voded {

namespace {

// Sets one column of a live row of the kind's table, stamped.
void update_label(Call& c, const LabelKind& kind, const char* column, const std::string& value) {
  const std::string& id = c.text(arg::id);
  auto db = c.state().lock();
  std::string stamp = db.stamp();
  // Table and column are joined into the text because SQL parameters cannot stand for identifiers;
  // the id, value and stamp are bound.
  db.conn().exec(std::string("UPDATE ") + kind.table + " SET " + column +
                     " = ?2, updated_hlc = ?3 WHERE id = ?1 AND deleted_hlc IS NULL",
                 id, value, stamp);
}

}  // namespace

std::string checked_label_name(const LabelKind& kind, std::string_view name) {
  std::string trimmed = trim_ws(name);
  // Counted after trimming and not in bytes: 50 Cyrillic letters fit a limit of 50 though they
  // take 100 bytes.
  const std::size_t n = char_count(trimmed);
  if (n < 1 || n > kind.name_max) throw CommandError(kind.name_error);
  return trimmed;
}

std::string validate_color(std::string_view text) {
  std::string trimmed = trim_ws(text);
  // "#FFF" fails here with size 4, and the loop then never runs.
  bool ok = trimmed.size() == 7 && trimmed[0] == '#';
  for (std::size_t i = 1; ok && i < trimmed.size(); ++i) ok = is_ascii_hex_digit(trimmed[i]);
  if (!ok) throw CommandError("Цвет должен быть в формате #RRGGBB");
  return trimmed;
}

Json rename_label(Call& c, const LabelKind& kind) {
  update_label(c, kind, "name", checked_label_name(kind, c.text(arg::name)));
  return nullptr;
}

Json set_label_color(Call& c, const LabelKind& kind) {
  update_label(c, kind, "color", validate_color(c.text(arg::color)));
  return nullptr;
}

}  // namespace voded
