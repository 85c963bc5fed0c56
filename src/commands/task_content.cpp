#include "commands/task_content.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/revision.h"
#include "lib/app_state.h"
#include "lib/command_args.h"
#include "lib/text.h"

namespace voded {

Json cmd_task_update_content(Call& c) {
  const std::string& id = c.text(arg::id);
  const std::string& given_html = c.text(arg::content_html);
  std::optional<std::string> given_text = c.opt_text(arg::content_text);

  // Sanitising reads nothing of the database: it runs before the lock, so a long body does not hold
  // up every other window's commands meanwhile.
  if (char_count(given_html) > kContentLimit) throw CommandError(kContentTooLargeText);
  std::string html = sanitize_content_html(given_html);
  // Escaping and end tags can carry a body within the limit past it. Stored, it could never be
  // saved again (the card sends back what it was given), so it is refused now, with nothing changed.
  if (char_count(html) > kContentLimit) throw CommandError(kContentTooLargeText);
  std::string text = given_text && !is_blank(*given_text) ? std::move(*given_text) : content_plain_text(html);
  if (char_count(text) > kContentLimit) throw CommandError(kContentTooLargeText);

  auto db = c.state().lock();
  std::string stamp = db.stamp();
  std::string new_rev = next_task_rev(db.conn(), id, "contentHtml", stamp);
  db.conn().exec("UPDATE voded SET content_html = ?2, content_text = ?3, updated_hlc = ?4, rev = ?5 WHERE id = ?1",
                 id, html, text, stamp, new_rev);
  return nullptr;
}

}  // namespace voded
