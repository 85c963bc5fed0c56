// Every command the pages can call: its name, the arguments it reads in reading order, the values
// the shell supplies, and its body. Rows are kept in name order.
#include "commands/backup.h"
#include "commands/checklist.h"
#include "commands/comments.h"
#include "commands/groups.h"
#include "commands/health.h"
#include "commands/recurrence.h"
#include "commands/tags.h"
#include "commands/task_content.h"
#include "commands/task_create.h"
#include "commands/task_fields.h"
#include "commands/task_reads.h"
#include "commands/time_entries.h"
#include "commands/time_report.h"
#include "commands/trash.h"
#include "lib/dispatch.h"
#include "shell/fonts.h"
#include "shell/hotkey.h"
#include "shell/links.h"
#include "shell/media.h"
#include "shell/panel.h"
#include "shell/settings.h"
#include "shell/task_windows.h"
#include "shell/tray.h"

namespace voded {

namespace {
using K = ArgKind;
constexpr unsigned S = kSuppliesState;
constexpr unsigned AS = kSuppliesApp | kSuppliesState;
}  // namespace

const std::vector<CommandDef>& command_table() {
  static const std::vector<CommandDef> table = {
      {"backup_create", {}, S, cmd_backup_create},
      {"checklist_add", {{"taskId", K::Text}, {"text", K::Text}, {"weight", K::Int64}}, S, cmd_checklist_add},
      {"checklist_add_many", {{"taskId", K::Text}, {"texts", K::Texts}, {"weight", K::Int64}}, S,
       cmd_checklist_add_many},
      {"checklist_delete", {{"id", K::Text}}, S, cmd_checklist_delete},
      {"checklist_list", {{"taskId", K::Text}}, S, cmd_checklist_list},
      {"checklist_reorder", {{"taskId", K::Text}, {"ids", K::Texts}}, S, cmd_checklist_reorder},
      {"checklist_toggle", {{"id", K::Text}, {"done", K::Bool}}, S, cmd_checklist_toggle},
      {"checklist_update", {{"id", K::Text}, {"text", K::Text}, {"weight", K::Int64}}, S, cmd_checklist_update},
      {"clipboard_read", {}, kSuppliesNothing, cmd_clipboard_read},
      {"clipboard_write", {{"text", K::Text}}, kSuppliesNothing, cmd_clipboard_write},
      {"comment_add", {{"taskId", K::Text}, {"body", K::Text}}, S, cmd_comment_add},
      {"comment_delete", {{"id", K::Text}}, S, cmd_comment_delete},
      {"comment_update", {{"id", K::Text}, {"body", K::Text}}, S, cmd_comment_update},
      {"comments_list", {{"taskId", K::Text}}, S, cmd_comments_list},
      {"counters", {}, S, cmd_counters},
      {"font_file_read", {{"name", K::Text}}, S, cmd_font_file_read},
      {"group_create", {{"name", K::Text}, {"color", K::OptText}}, S, cmd_group_create},
      {"group_delete", {{"id", K::Text}}, S, cmd_group_delete},
      {"group_rename", {{"id", K::Text}, {"name", K::Text}}, S, cmd_group_rename},
      {"group_set_color", {{"id", K::Text}, {"color", K::Text}}, S, cmd_group_set_color},
      {"groups_list", {}, S, cmd_groups_list},
      {"groups_reorder", {{"ids", K::Texts}}, S, cmd_groups_reorder},
      {"health", {}, S, cmd_health},
      {"hotkey_capture_begin", {}, kSuppliesApp, cmd_hotkey_capture_begin},
      {"hotkey_capture_cancel", {}, AS, cmd_hotkey_capture_cancel},
      {"media_store", {{"data", K::Bytes}}, S, cmd_media_store},
      {"open_data_subdir", {{"subdir", K::Text}}, AS, cmd_open_data_subdir},
      {"open_external", {{"url", K::Text}}, kSuppliesApp, cmd_open_external},
      {"open_media", {{"url", K::Text}}, S, cmd_open_media},
      {"panel_drag", {{"active", K::Bool}}, kSuppliesApp, cmd_panel_drag},
      {"panel_hide", {}, kSuppliesApp, cmd_panel_hide},
      {"panel_open_settings", {}, kSuppliesApp, cmd_panel_open_settings},
      {"panel_pin", {{"pinned", K::Bool}}, kSuppliesApp, cmd_panel_pin},
      {"panel_popup", {{"open", K::Bool}}, kSuppliesApp, cmd_panel_popup},
      {"panel_resize", {{"width", K::Int32}, {"commit", K::OptBool}}, AS, cmd_panel_resize},
      {"panel_show", {{"focus", K::OptBool}}, kSuppliesApp, cmd_panel_show},
      {"panel_toggle", {}, kSuppliesApp, cmd_panel_toggle},
      {"priority_names", {}, kSuppliesNothing, cmd_priority_names},
      {"recurrence_clear", {{"taskId", K::Text}}, S, cmd_recurrence_clear},
      {"recurrence_get", {{"taskId", K::Text}}, S, cmd_recurrence_get},
      {"recurrence_set", {{"taskId", K::Text}, {"rule", K::Any}, {"baseDate", K::OptText}}, S, cmd_recurrence_set},
      {"recurrences_run", {}, kSuppliesApp, cmd_recurrences_run},
      {"settings_get", {}, AS, cmd_settings_get},
      {"settings_set_auto_hide", {{"delayMs", K::Int64}, {"holdFocus", K::Bool}}, AS, cmd_settings_set_auto_hide},
      {"settings_set_autostart", {{"enabled", K::Bool}}, AS, cmd_settings_set_autostart},
      {"settings_set_context", {{"groupFilter", K::Texts}, {"modes", K::Texts}}, S, cmd_settings_set_context},
      {"settings_set_edge", {{"edge", K::Text}}, AS, cmd_settings_set_edge},
      {"settings_set_edge_zone", {{"percent", K::Int64}}, AS, cmd_settings_set_edge_zone},
      {"settings_set_font", {{"family", K::Text}, {"color", K::Text}, {"size", K::Int64}, {"file", K::Text}}, AS,
       cmd_settings_set_font},
      {"settings_set_font_file", {{"name", K::Text}, {"data", K::Text}}, AS, cmd_settings_set_font_file},
      {"settings_set_hotkey", {{"hotkey", K::Text}}, AS, cmd_settings_set_hotkey},
      {"settings_set_task_autosave", {{"enabled", K::Bool}}, AS, cmd_settings_set_task_autosave},
      {"settings_set_theme", {{"theme", K::Text}}, AS, cmd_settings_set_theme},
      {"settings_set_ui_scale", {{"scale", K::Int64}}, AS, cmd_settings_set_ui_scale},
      {"settings_set_width", {{"width", K::Int32}}, AS, cmd_settings_set_width},
      {"tag_create", {{"name", K::Text}, {"color", K::OptText}}, S, cmd_tag_create},
      {"tag_delete", {{"id", K::Text}}, S, cmd_tag_delete},
      {"tag_rename", {{"id", K::Text}, {"name", K::Text}}, S, cmd_tag_rename},
      {"tag_set_color", {{"id", K::Text}, {"color", K::Text}}, S, cmd_tag_set_color},
      {"tags_list", {}, S, cmd_tags_list},
      {"task_create",
       {{"title", K::Text}, {"content", K::OptText}, {"priority", K::OptInt32}, {"dueDate", K::OptText},
        {"groupId", K::OptText}, {"tagIds", K::OptTexts}},
       S, cmd_task_create},
      {"task_delete", {{"id", K::Text}}, S, cmd_task_delete},
      {"task_events", {{"taskId", K::Text}}, S, cmd_task_events},
      {"task_get", {{"id", K::Text}}, S, cmd_task_get},
      {"task_purge", {{"id", K::Text}}, S, cmd_task_purge},
      {"task_rename", {{"id", K::Text}, {"title", K::Text}}, S, cmd_task_rename},
      {"task_restore", {{"id", K::Text}}, S, cmd_task_restore},
      {"task_set_created", {{"id", K::Text}, {"createdAt", K::Text}}, S, cmd_task_set_created},
      {"task_set_due", {{"id", K::Text}, {"dueDate", K::OptText}}, S, cmd_task_set_due},
      {"task_set_group", {{"id", K::Text}, {"groupId", K::OptText}}, S, cmd_task_set_group},
      {"task_set_pinned", {{"id", K::Text}, {"pinned", K::Bool}}, S, cmd_task_set_pinned},
      {"task_set_planned", {{"id", K::Text}, {"minutes", K::OptInt64}}, S, cmd_task_set_planned},
      {"task_set_priority", {{"id", K::Text}, {"priority", K::Int32}}, S, cmd_task_set_priority},
      {"task_set_status", {{"id", K::Text}, {"status", K::Text}}, S, cmd_task_set_status},
      {"task_set_tags", {{"id", K::Text}, {"tagIds", K::Texts}}, S, cmd_task_set_tags},
      {"task_tab_get", {{"id", K::Text}}, S, cmd_task_tab_get},
      {"task_tab_set", {{"id", K::Text}, {"tab", K::Text}}, S, cmd_task_tab_set},
      {"task_tags", {{"id", K::Text}}, S, cmd_task_tags},
      {"task_update_content", {{"id", K::Text}, {"contentHtml", K::Text}, {"contentText", K::OptText}}, S,
       cmd_task_update_content},
      {"task_window_close", {}, kSuppliesWindow | kSuppliesGuard, cmd_task_window_close},
      {"task_window_minimize", {}, kSuppliesWindow, cmd_task_window_minimize},
      {"task_window_open", {{"id", K::Text}}, AS, cmd_task_window_open, task_window_open_async},
      {"task_window_ready", {}, kSuppliesWindow, cmd_task_window_ready},
      {"task_window_set_icon", {{"rgba", K::Bytes}, {"width", K::UInt32}, {"height", K::UInt32}}, kSuppliesWindow,
       cmd_task_window_set_icon},
      {"task_window_toggle_maximize", {}, kSuppliesWindow, cmd_task_window_toggle_maximize},
      {"time_add", {{"taskId", K::Text}, {"minutes", K::Int64}}, S, cmd_time_add},
      {"time_delete", {{"entryId", K::Text}}, S, cmd_time_delete},
      {"time_entries", {{"taskId", K::Text}}, S, cmd_time_entries},
      {"time_report", {{"from", K::Text}, {"to", K::Text}, {"groupId", K::OptText}, {"tagIds", K::OptTexts}}, S,
       cmd_time_report},
      {"time_report_export",
       {{"from", K::Text}, {"to", K::Text}, {"groupId", K::OptText}, {"tagIds", K::OptTexts}, {"format", K::Text}},
       S, cmd_time_report_export},
      {"time_update", {{"entryId", K::Text}, {"minutes", K::Int64}, {"entryDate", K::Text}}, S, cmd_time_update},
      {"tray_refresh", {}, kSuppliesApp, cmd_tray_refresh},
      {"voded_create_many", {{"items", K::RecordList}}, S, cmd_voded_create_many},
      {"voded_deleted", {}, S, cmd_voded_deleted},
      {"voded_export", {{"withDue", K::Bool}, {"toFile", K::Bool}}, S, cmd_voded_export},
      {.name = "voded_list",
       .args = {{"mode", K::OptText}, {"groupIds", K::OptTexts}, {"search", K::OptText}, {"tagIds", K::OptTexts}},
       .supplied = S,
       .text_body = cmd_voded_list},
      {"voded_open_history", {{"limit", K::OptInt64}}, S, cmd_voded_open_history},
      {"voded_recently_completed", {{"hours", K::OptInt64}}, S, cmd_voded_recently_completed},
  };
  return table;
}

}  // namespace voded
