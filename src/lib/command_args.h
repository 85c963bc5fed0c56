// The argument keys of the page commands, as the pages send them. The command table declares the
// keys each command reads, and its body reads them through these same names: every key is spelled
// once, here. Call's accessors take an ArgKey only, never a bare text.
#pragma once

#include "lib/call.h"

namespace voded::arg {

// The constants are in alphabetical order. Each C++ name is snake case while the quoted text is
// camel case, as in base_date and "baseDate". The quoted text has to equal the key in the
// command's row and the one the page sends; renaming a constant touches C++ code only.
inline constexpr ArgKey active{"active"};
inline constexpr ArgKey base_date{"baseDate"};
inline constexpr ArgKey body{"body"};
// The kind depends on the command: group_create and tag_create declare it OptText, so their bodies
// need opt_text, while group_set_color and tag_set_color declare it Text and need text.
inline constexpr ArgKey color{"color"};
inline constexpr ArgKey commit{"commit"};
inline constexpr ArgKey content{"content"};
inline constexpr ArgKey content_html{"contentHtml"};
inline constexpr ArgKey content_text{"contentText"};
inline constexpr ArgKey created_at{"createdAt"};
inline constexpr ArgKey data{"data"};
inline constexpr ArgKey delay_ms{"delayMs"};
inline constexpr ArgKey done{"done"};
inline constexpr ArgKey due_date{"dueDate"};
inline constexpr ArgKey edge{"edge"};
inline constexpr ArgKey enabled{"enabled"};
inline constexpr ArgKey entry_date{"entryDate"};
inline constexpr ArgKey entry_id{"entryId"};
inline constexpr ArgKey family{"family"};
inline constexpr ArgKey file{"file"};
inline constexpr ArgKey focus{"focus"};
inline constexpr ArgKey format{"format"};
inline constexpr ArgKey from{"from"};
inline constexpr ArgKey group_filter{"groupFilter"};
inline constexpr ArgKey group_id{"groupId"};
inline constexpr ArgKey group_ids{"groupIds"};
inline constexpr ArgKey height{"height"};
inline constexpr ArgKey hold_focus{"holdFocus"};
inline constexpr ArgKey hotkey{"hotkey"};
inline constexpr ArgKey hours{"hours"};
// One id as Text. The task commands task_set_tags and task_tags also name their task by this key,
// not by task_id.
inline constexpr ArgKey id{"id"};
// A list, declared Texts by groups_reorder and so read with texts; the singular key is read with
// text.
inline constexpr ArgKey ids{"ids"};
inline constexpr ArgKey items{"items"};
inline constexpr ArgKey limit{"limit"};
inline constexpr ArgKey minutes{"minutes"};
inline constexpr ArgKey mode{"mode"};
inline constexpr ArgKey modes{"modes"};
inline constexpr ArgKey name{"name"};
inline constexpr ArgKey open{"open"};
inline constexpr ArgKey percent{"percent"};
inline constexpr ArgKey pinned{"pinned"};
inline constexpr ArgKey priority{"priority"};
inline constexpr ArgKey rgba{"rgba"};
inline constexpr ArgKey rule{"rule"};
inline constexpr ArgKey scale{"scale"};
inline constexpr ArgKey search{"search"};
inline constexpr ArgKey size{"size"};
inline constexpr ArgKey status{"status"};
inline constexpr ArgKey subdir{"subdir"};
inline constexpr ArgKey tab{"tab"};
// Declared Texts, not OptTexts, by task_set_tags, so its body reads it with texts and not
// opt_texts.
inline constexpr ArgKey tag_ids{"tagIds"};
// The key task_events declares for its task; reading id there would answer a CommandError, since
// that row does not declare it.
inline constexpr ArgKey task_id{"taskId"};
inline constexpr ArgKey text{"text"};
inline constexpr ArgKey texts{"texts"};
inline constexpr ArgKey theme{"theme"};
inline constexpr ArgKey title{"title"};
inline constexpr ArgKey to{"to"};
inline constexpr ArgKey to_file{"toFile"};
inline constexpr ArgKey url{"url"};
inline constexpr ArgKey weight{"weight"};
inline constexpr ArgKey width{"width"};
inline constexpr ArgKey with_due{"withDue"};

}  // namespace voded::arg
