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
#include "lib/command_args.h"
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
      {"checklist_add", {{arg::task_id, K::Text}, {arg::text, K::Text}, {arg::weight, K::Int64}}, S, cmd_checklist_add},
      {"checklist_add_many", {{arg::task_id, K::Text}, {arg::texts, K::Texts}, {arg::weight, K::Int64}}, S,
       cmd_checklist_add_many},
      {"checklist_delete", {{arg::id, K::Text}}, S, cmd_checklist_delete},
      {"checklist_list", {{arg::task_id, K::Text}}, S, cmd_checklist_list},
      {"checklist_reorder", {{arg::task_id, K::Text}, {arg::ids, K::Texts}}, S, cmd_checklist_reorder},
      {"checklist_toggle", {{arg::id, K::Text}, {arg::done, K::Bool}}, S, cmd_checklist_toggle},
      {"checklist_update", {{arg::id, K::Text}, {arg::text, K::Text}, {arg::weight, K::Int64}}, S, cmd_checklist_update},
      {"clipboard_read", {}, kSuppliesNothing, cmd_clipboard_read},
      {"clipboard_write", {{arg::text, K::Text}}, kSuppliesNothing, cmd_clipboard_write},
      {"comment_add", {{arg::task_id, K::Text}, {arg::body, K::Text}}, S, cmd_comment_add},
      {"comment_delete", {{arg::id, K::Text}}, S, cmd_comment_delete},
      {"comment_update", {{arg::id, K::Text}, {arg::body, K::Text}}, S, cmd_comment_update},
      {"comments_list", {{arg::task_id, K::Text}}, S, cmd_comments_list},
      {"counters", {}, S, cmd_counters},
      {"font_file_read", {{arg::name, K::Text}}, S, cmd_font_file_read},
      {"group_create", {{arg::name, K::Text}, {arg::color, K::OptText}}, S, cmd_group_create},
      {"group_delete", {{arg::id, K::Text}}, S, cmd_group_delete},
      {"group_rename", {{arg::id, K::Text}, {arg::name, K::Text}}, S, cmd_group_rename},
      {"group_set_color", {{arg::id, K::Text}, {arg::color, K::Text}}, S, cmd_group_set_color},
      {"groups_list", {}, S, cmd_groups_list},
      {"groups_reorder", {{arg::ids, K::Texts}}, S, cmd_groups_reorder},
      {"health", {}, S, cmd_health},
      {"hotkey_capture_begin", {}, kSuppliesApp, cmd_hotkey_capture_begin},
      {"hotkey_capture_cancel", {}, AS, cmd_hotkey_capture_cancel},
      {"media_store", {{arg::data, K::Bytes}}, S, cmd_media_store},
      {"open_data_subdir", {{arg::subdir, K::Text}}, AS, cmd_open_data_subdir},
      {"open_external", {{arg::url, K::Text}}, kSuppliesApp, cmd_open_external},
      {"open_media", {{arg::url, K::Text}}, S, cmd_open_media},
      {"panel_drag", {{arg::active, K::Bool}}, kSuppliesApp, cmd_panel_drag},
      {"panel_hide", {}, kSuppliesApp, cmd_panel_hide},
      {"panel_open_settings", {}, kSuppliesApp, cmd_panel_open_settings},
      {"panel_pin", {{arg::pinned, K::Bool}}, kSuppliesApp, cmd_panel_pin},
      {"panel_popup", {{arg::open, K::Bool}}, kSuppliesApp, cmd_panel_popup},
      {"panel_resize", {{arg::width, K::Int32}, {arg::commit, K::OptBool}}, AS, cmd_panel_resize},
      {"panel_show", {{arg::focus, K::OptBool}}, kSuppliesApp, cmd_panel_show},
      {"panel_toggle", {}, kSuppliesApp, cmd_panel_toggle},
      {"priority_names", {}, kSuppliesNothing, cmd_priority_names},
      {"recurrence_clear", {{arg::task_id, K::Text}}, S, cmd_recurrence_clear},
      {"recurrence_get", {{arg::task_id, K::Text}}, S, cmd_recurrence_get},
      {"recurrence_set", {{arg::task_id, K::Text}, {arg::rule, K::Any}, {arg::base_date, K::OptText}}, S, cmd_recurrence_set},
      {"recurrences_run", {}, kSuppliesApp, cmd_recurrences_run},
      {"settings_get", {}, AS, cmd_settings_get},
      {"settings_set_auto_hide", {{arg::delay_ms, K::Int64}, {arg::hold_focus, K::Bool}}, AS, cmd_settings_set_auto_hide},
      {"settings_set_autostart", {{arg::enabled, K::Bool}}, AS, cmd_settings_set_autostart},
      {"settings_set_context", {{arg::group_filter, K::Texts}, {arg::modes, K::Texts}}, S, cmd_settings_set_context},
      {"settings_set_edge", {{arg::edge, K::Text}}, AS, cmd_settings_set_edge},
      {"settings_set_edge_zone", {{arg::percent, K::Int64}}, AS, cmd_settings_set_edge_zone},
      {"settings_set_font", {{arg::family, K::Text}, {arg::color, K::Text}, {arg::size, K::Int64}, {arg::file, K::Text}}, AS,
       cmd_settings_set_font},
      {"settings_set_font_file", {{arg::name, K::Text}, {arg::data, K::Text}}, AS, cmd_settings_set_font_file},
      {"settings_set_hotkey", {{arg::hotkey, K::Text}}, AS, cmd_settings_set_hotkey},
      {"settings_set_task_autosave", {{arg::enabled, K::Bool}}, AS, cmd_settings_set_task_autosave},
      {"settings_set_theme", {{arg::theme, K::Text}}, AS, cmd_settings_set_theme},
      {"settings_set_ui_scale", {{arg::scale, K::Int64}}, AS, cmd_settings_set_ui_scale},
      {"settings_set_width", {{arg::width, K::Int32}}, AS, cmd_settings_set_width},
      {"tag_create", {{arg::name, K::Text}, {arg::color, K::OptText}}, S, cmd_tag_create},
      {"tag_delete", {{arg::id, K::Text}}, S, cmd_tag_delete},
      {"tag_rename", {{arg::id, K::Text}, {arg::name, K::Text}}, S, cmd_tag_rename},
      {"tag_set_color", {{arg::id, K::Text}, {arg::color, K::Text}}, S, cmd_tag_set_color},
      {"tags_list", {}, S, cmd_tags_list},
      {"task_create",
       {{arg::title, K::Text}, {arg::content, K::OptText}, {arg::priority, K::OptInt32}, {arg::due_date, K::OptText},
        {arg::group_id, K::OptText}, {arg::tag_ids, K::OptTexts}},
       S, cmd_task_create},
      {"task_delete", {{arg::id, K::Text}}, S, cmd_task_delete},
      {"task_events", {{arg::task_id, K::Text}}, S, cmd_task_events},
      {"task_get", {{arg::id, K::Text}}, S, cmd_task_get},
      {"task_purge", {{arg::id, K::Text}}, S, cmd_task_purge},
      {"task_rename", {{arg::id, K::Text}, {arg::title, K::Text}}, S, cmd_task_rename},
      {"task_restore", {{arg::id, K::Text}}, S, cmd_task_restore},
      {"task_set_created", {{arg::id, K::Text}, {arg::created_at, K::Text}}, S, cmd_task_set_created},
      {"task_set_due", {{arg::id, K::Text}, {arg::due_date, K::OptText}}, S, cmd_task_set_due},
      {"task_set_group", {{arg::id, K::Text}, {arg::group_id, K::OptText}}, S, cmd_task_set_group},
      {"task_set_pinned", {{arg::id, K::Text}, {arg::pinned, K::Bool}}, S, cmd_task_set_pinned},
      {"task_set_planned", {{arg::id, K::Text}, {arg::minutes, K::OptInt64}}, S, cmd_task_set_planned},
      {"task_set_priority", {{arg::id, K::Text}, {arg::priority, K::Int32}}, S, cmd_task_set_priority},
      {"task_set_status", {{arg::id, K::Text}, {arg::status, K::Text}}, S, cmd_task_set_status},
      {"task_set_tags", {{arg::id, K::Text}, {arg::tag_ids, K::Texts}}, S, cmd_task_set_tags},
      {"task_tab_get", {{arg::id, K::Text}}, S, cmd_task_tab_get},
      {"task_tab_set", {{arg::id, K::Text}, {arg::tab, K::Text}}, S, cmd_task_tab_set},
      {"task_tags", {{arg::id, K::Text}}, S, cmd_task_tags},
      {"task_update_content", {{arg::id, K::Text}, {arg::content_html, K::Text}, {arg::content_text, K::OptText}}, S,
       cmd_task_update_content},
      {"task_window_close", {}, kSuppliesWindow | kSuppliesGuard, cmd_task_window_close},
      {"task_window_minimize", {}, kSuppliesWindow, cmd_task_window_minimize},
      {"task_window_open", {{arg::id, K::Text}}, AS, cmd_task_window_open, task_window_open_async},
      {"task_window_ready", {}, kSuppliesWindow, cmd_task_window_ready},
      {"task_window_set_icon", {{arg::rgba, K::Bytes}, {arg::width, K::UInt32}, {arg::height, K::UInt32}}, kSuppliesWindow,
       cmd_task_window_set_icon},
      {"task_window_toggle_maximize", {}, kSuppliesWindow, cmd_task_window_toggle_maximize},
      {"time_add", {{arg::task_id, K::Text}, {arg::minutes, K::Int64}}, S, cmd_time_add},
      {"time_delete", {{arg::entry_id, K::Text}}, S, cmd_time_delete},
      {"time_entries", {{arg::task_id, K::Text}}, S, cmd_time_entries},
      {"time_report", {{arg::from, K::Text}, {arg::to, K::Text}, {arg::group_id, K::OptText}, {arg::tag_ids, K::OptTexts}}, S,
       cmd_time_report},
      {"time_report_export",
       {{arg::from, K::Text}, {arg::to, K::Text}, {arg::group_id, K::OptText}, {arg::tag_ids, K::OptTexts}, {arg::format, K::Text}},
       S, cmd_time_report_export},
      {"time_update", {{arg::entry_id, K::Text}, {arg::minutes, K::Int64}, {arg::entry_date, K::Text}}, S, cmd_time_update},
      {"tray_refresh", {}, kSuppliesApp, cmd_tray_refresh},
      {"voded_create_many", {{arg::items, K::RecordList}}, S, cmd_voded_create_many},
      {"voded_deleted", {}, S, cmd_voded_deleted},
      {"voded_export", {{arg::with_due, K::Bool}, {arg::to_file, K::Bool}}, S, cmd_voded_export},
      {"voded_list", {{arg::mode, K::OptText}, {arg::group_ids, K::OptTexts}, {arg::search, K::OptText}, {arg::tag_ids, K::OptTexts}},
       S, cmd_voded_list},
      {"voded_open_history", {{arg::limit, K::OptInt64}}, S, cmd_voded_open_history},
      {"voded_recently_completed", {{arg::hours, K::OptInt64}}, S, cmd_voded_recently_completed},
  };
  return table;
}

}  // namespace voded
