// Every command the pages can call: its name, the arguments it reads in reading order, the values
// the shell supplies, and its body. Rows are kept in name order.
#include "app/command_table.h"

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
using enum ArgKind;
// The supply flags are bit masks joined with |, so one value can ask for several things at once.
// This pair gets a name because many rows need both, for example the settings_set_* rows that take
// the app as well as the stored state. A rarer mix is written out in its row, as task_window_close
// does with kSuppliesWindow | kSuppliesGuard. A row's mask has to agree with what its body expects
// from the shell, since these values are listed apart from the page's own arguments.
constexpr unsigned kSuppliesAppAndState = kSuppliesApp | kSuppliesState;
}  // namespace

// The table is a function-local static, so it is built on the first call, exactly once even if
// threads race for it, and later calls return a reference to the same constant vector. That
// reference stays good until static destruction, and run() ends through _exit, which skips that
// step. The set-up hook in run() passes the table to hand_over_command_table before setup_app, so
// the commands are in place before the loop serves a page request; a table handed over later could
// miss the first calls.
const std::vector<CommandDef>& command_table() {
  // Rows are positional: name, arguments in reading order, supply mask, body, then an optional
  // asynchronous entry, which task_window_open alone fills. For example, panel_resize reads width
  // as Int32, then commit as OptBool, and is supplied the app and the state. voded_list names its
  // fields because it sets text_body and leaves the ordinary body at its default. Name order is by
  // byte, with the underscore before lowercase letters, so comment_update precedes comments_list
  // and settings_set_auto_hide precedes settings_set_autostart. Swapping arguments changes which
  // one is read first; changing a kind changes what pages may send.
  static const std::vector<CommandDef> table = {
      {"backup_create", {}, kSuppliesState, cmd_backup_create},
      {"checklist_add",
       {{arg::task_id, Text}, {arg::text, Text}, {arg::weight, Int64}},
       kSuppliesState,
       cmd_checklist_add},
      {"checklist_add_many",
       {{arg::task_id, Text}, {arg::texts, Texts}, {arg::weight, Int64}},
       kSuppliesState,
       cmd_checklist_add_many},
      {"checklist_delete", {{arg::id, Text}}, kSuppliesState, cmd_checklist_delete},
      {"checklist_list", {{arg::task_id, Text}}, kSuppliesState, cmd_checklist_list},
      {"checklist_reorder", {{arg::task_id, Text}, {arg::ids, Texts}}, kSuppliesState, cmd_checklist_reorder},
      {"checklist_toggle", {{arg::id, Text}, {arg::done, Bool}}, kSuppliesState, cmd_checklist_toggle},
      {"checklist_update",
       {{arg::id, Text}, {arg::text, Text}, {arg::weight, Int64}},
       kSuppliesState,
       cmd_checklist_update},
      {"clipboard_read", {}, kSuppliesNothing, cmd_clipboard_read},
      {"clipboard_write", {{arg::text, Text}}, kSuppliesNothing, cmd_clipboard_write},
      {"comment_add", {{arg::task_id, Text}, {arg::body, Text}}, kSuppliesState, cmd_comment_add},
      {"comment_delete", {{arg::id, Text}}, kSuppliesState, cmd_comment_delete},
      {"comment_update", {{arg::id, Text}, {arg::body, Text}}, kSuppliesState, cmd_comment_update},
      {"comments_list", {{arg::task_id, Text}}, kSuppliesState, cmd_comments_list},
      {"counters", {}, kSuppliesState, cmd_counters},
      {"font_file_read", {{arg::name, Text}}, kSuppliesState, cmd_font_file_read},
      {"group_create", {{arg::name, Text}, {arg::color, OptText}}, kSuppliesState, cmd_group_create},
      {"group_delete", {{arg::id, Text}}, kSuppliesState, cmd_group_delete},
      {"group_rename", {{arg::id, Text}, {arg::name, Text}}, kSuppliesState, cmd_group_rename},
      {"group_set_color", {{arg::id, Text}, {arg::color, Text}}, kSuppliesState, cmd_group_set_color},
      {"groups_list", {}, kSuppliesState, cmd_groups_list},
      {"groups_reorder", {{arg::ids, Texts}}, kSuppliesState, cmd_groups_reorder},
      {"health", {}, kSuppliesState, cmd_health},
      {"hotkey_capture_begin", {}, kSuppliesApp, cmd_hotkey_capture_begin},
      {"hotkey_capture_cancel", {}, kSuppliesAppAndState, cmd_hotkey_capture_cancel},
      {"media_store", {{arg::data, Bytes}}, kSuppliesState, cmd_media_store},
      {"open_data_subdir", {{arg::subdir, Text}}, kSuppliesAppAndState, cmd_open_data_subdir},
      {"open_external", {{arg::url, Text}}, kSuppliesApp, cmd_open_external},
      {"open_media", {{arg::url, Text}}, kSuppliesState, cmd_open_media},
      {"panel_drag", {{arg::active, Bool}}, kSuppliesApp, cmd_panel_drag},
      {"panel_hide", {}, kSuppliesApp, cmd_panel_hide},
      {"panel_open_settings", {}, kSuppliesApp, cmd_panel_open_settings},
      {"panel_pin", {{arg::pinned, Bool}}, kSuppliesApp, cmd_panel_pin},
      {"panel_popup", {{arg::open, Bool}}, kSuppliesApp, cmd_panel_popup},
      {"panel_resize", {{arg::width, Int32}, {arg::commit, OptBool}}, kSuppliesAppAndState, cmd_panel_resize},
      {"panel_show", {{arg::focus, OptBool}}, kSuppliesApp, cmd_panel_show},
      {"panel_toggle", {}, kSuppliesApp, cmd_panel_toggle},
      {"priority_names", {}, kSuppliesNothing, cmd_priority_names},
      {"recurrence_clear", {{arg::task_id, Text}}, kSuppliesState, cmd_recurrence_clear},
      {"recurrence_get", {{arg::task_id, Text}}, kSuppliesState, cmd_recurrence_get},
      {"recurrence_set",
       {{arg::task_id, Text}, {arg::rule, Any}, {arg::base_date, OptText}},
       kSuppliesState,
       cmd_recurrence_set},
      {"recurrences_run", {}, kSuppliesApp, cmd_recurrences_run},
      {"settings_get", {}, kSuppliesAppAndState, cmd_settings_get},
      {"settings_set_auto_hide",
       {{arg::delay_ms, Int64}, {arg::hold_focus, Bool}},
       kSuppliesAppAndState,
       cmd_settings_set_auto_hide},
      {"settings_set_autostart", {{arg::enabled, Bool}}, kSuppliesAppAndState, cmd_settings_set_autostart},
      {"settings_set_context",
       {{arg::group_filter, Texts}, {arg::modes, Texts}},
       kSuppliesState,
       cmd_settings_set_context},
      {"settings_set_edge", {{arg::edge, Text}}, kSuppliesAppAndState, cmd_settings_set_edge},
      {"settings_set_edge_zone", {{arg::percent, Int64}}, kSuppliesAppAndState, cmd_settings_set_edge_zone},
      {"settings_set_font",
       {{arg::family, Text}, {arg::color, Text}, {arg::size, Int64}, {arg::file, Text}},
       kSuppliesAppAndState,
       cmd_settings_set_font},
      {"settings_set_font_file",
       {{arg::name, Text}, {arg::data, Text}},
       kSuppliesAppAndState,
       cmd_settings_set_font_file},
      {"settings_set_hotkey", {{arg::hotkey, Text}}, kSuppliesAppAndState, cmd_settings_set_hotkey},
      {"settings_set_task_autosave", {{arg::enabled, Bool}}, kSuppliesAppAndState, cmd_settings_set_task_autosave},
      {"settings_set_theme", {{arg::theme, Text}}, kSuppliesAppAndState, cmd_settings_set_theme},
      {"settings_set_ui_scale", {{arg::scale, Int64}}, kSuppliesAppAndState, cmd_settings_set_ui_scale},
      {"settings_set_width", {{arg::width, Int32}}, kSuppliesAppAndState, cmd_settings_set_width},
      {"tag_create", {{arg::name, Text}, {arg::color, OptText}}, kSuppliesState, cmd_tag_create},
      {"tag_delete", {{arg::id, Text}}, kSuppliesState, cmd_tag_delete},
      {"tag_rename", {{arg::id, Text}, {arg::name, Text}}, kSuppliesState, cmd_tag_rename},
      {"tag_set_color", {{arg::id, Text}, {arg::color, Text}}, kSuppliesState, cmd_tag_set_color},
      {"tags_list", {}, kSuppliesState, cmd_tags_list},
      {"task_create",
       {{arg::title, Text},
        {arg::content, OptText},
        {arg::priority, OptInt32},
        {arg::due_date, OptText},
        {arg::group_id, OptText},
        {arg::tag_ids, OptTexts}},
       kSuppliesState,
       cmd_task_create},
      {"task_delete", {{arg::id, Text}}, kSuppliesState, cmd_task_delete},
      {"task_events", {{arg::task_id, Text}}, kSuppliesState, cmd_task_events},
      {"task_get", {{arg::id, Text}}, kSuppliesState, cmd_task_get},
      {"task_purge", {{arg::id, Text}}, kSuppliesState, cmd_task_purge},
      {"task_rename", {{arg::id, Text}, {arg::title, Text}}, kSuppliesState, cmd_task_rename},
      {"task_restore", {{arg::id, Text}}, kSuppliesState, cmd_task_restore},
      {"task_set_created", {{arg::id, Text}, {arg::created_at, Text}}, kSuppliesState, cmd_task_set_created},
      {"task_set_due", {{arg::id, Text}, {arg::due_date, OptText}}, kSuppliesState, cmd_task_set_due},
      {"task_set_group", {{arg::id, Text}, {arg::group_id, OptText}}, kSuppliesState, cmd_task_set_group},
      {"task_set_pinned", {{arg::id, Text}, {arg::pinned, Bool}}, kSuppliesState, cmd_task_set_pinned},
      {"task_set_planned", {{arg::id, Text}, {arg::minutes, OptInt64}}, kSuppliesState, cmd_task_set_planned},
      {"task_set_priority", {{arg::id, Text}, {arg::priority, Int32}}, kSuppliesState, cmd_task_set_priority},
      {"task_set_status", {{arg::id, Text}, {arg::status, Text}}, kSuppliesState, cmd_task_set_status},
      {"task_set_tags", {{arg::id, Text}, {arg::tag_ids, Texts}}, kSuppliesState, cmd_task_set_tags},
      {"task_tab_get", {{arg::id, Text}}, kSuppliesState, cmd_task_tab_get},
      {"task_tab_set", {{arg::id, Text}, {arg::tab, Text}}, kSuppliesState, cmd_task_tab_set},
      {"task_tags", {{arg::id, Text}}, kSuppliesState, cmd_task_tags},
      {"task_update_content",
       {{arg::id, Text}, {arg::content_html, Text}, {arg::content_text, OptText}},
       kSuppliesState,
       cmd_task_update_content},
      {"task_window_close", {}, kSuppliesWindow | kSuppliesGuard, cmd_task_window_close},
      {"task_window_minimize", {}, kSuppliesWindow, cmd_task_window_minimize},
      {"task_window_open", {{arg::id, Text}}, kSuppliesAppAndState, cmd_task_window_open, task_window_open_async},
      {"task_window_ready", {}, kSuppliesWindow, cmd_task_window_ready},
      {"task_window_set_icon",
       {{arg::rgba, Bytes}, {arg::width, UInt32}, {arg::height, UInt32}},
       kSuppliesWindow,
       cmd_task_window_set_icon},
      {"task_window_toggle_maximize", {}, kSuppliesWindow, cmd_task_window_toggle_maximize},
      {"time_add", {{arg::task_id, Text}, {arg::minutes, Int64}}, kSuppliesState, cmd_time_add},
      {"time_delete", {{arg::entry_id, Text}}, kSuppliesState, cmd_time_delete},
      {"time_entries", {{arg::task_id, Text}}, kSuppliesState, cmd_time_entries},
      {"time_report",
       {{arg::from, Text}, {arg::to, Text}, {arg::group_id, OptText}, {arg::tag_ids, OptTexts}},
       kSuppliesState,
       cmd_time_report},
      {"time_report_export",
       {{arg::from, Text}, {arg::to, Text}, {arg::group_id, OptText}, {arg::tag_ids, OptTexts}, {arg::format, Text}},
       kSuppliesState,
       cmd_time_report_export},
      {"time_update",
       {{arg::entry_id, Text}, {arg::minutes, Int64}, {arg::entry_date, Text}},
       kSuppliesState,
       cmd_time_update},
      {"tray_refresh", {}, kSuppliesApp, cmd_tray_refresh},
      {"voded_create_many", {{arg::items, RecordList}}, kSuppliesState, cmd_voded_create_many},
      {"voded_deleted", {}, kSuppliesState, cmd_voded_deleted},
      {"voded_export", {{arg::with_due, Bool}, {arg::to_file, Bool}}, kSuppliesState, cmd_voded_export},
      {.name = "voded_list",
       .args = {{arg::mode, OptText}, {arg::group_ids, OptTexts}, {arg::search, OptText}, {arg::tag_ids, OptTexts}},
       .supplied = kSuppliesState,
       .text_body = cmd_voded_list},
      {"voded_open_history", {{arg::limit, OptInt64}}, kSuppliesState, cmd_voded_open_history},
      {"voded_recently_completed", {{arg::hours, OptInt64}}, kSuppliesState, cmd_voded_recently_completed},
  };
  return table;
}

}  // namespace voded
