#include "app/setup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "app/app_context.h"
#include "app/command_table.h"
#include "commands/backup.h"
#include "commands/recurrence.h"
#include "commands/task_reads.h"
#include "domain/task_query.h"
#include "host/entry_guard.h"
#include "lib/app_error.h"
#include "lib/data_dir.h"
#include "lib/dispatch.h"
#include "lib/files.h"
#include "lib/schema.h"
#include "lib/text.h"
#include "shell/shell_hooks.h"
#include "shell/tray.h"

namespace voded {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void stop_process(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

// A worker runs until the process ends; a thread that cannot start stops the process.
template <class F>
void start_worker(F&& body) {
  try {
    std::thread(std::forward<F>(body)).detach();
  } catch (const std::exception& e) {
    stop_process(std::string("failed to spawn thread: ") + e.what());
  }
}

// The panel's first list, made while the web process starts and the page loads, so the page's
// first request finds it ready. It is only a head start: a failure, or a thread that cannot start,
// leaves the list to the page's own request. The app owns the thread and waits for it when it is
// torn down, so a data folder is never removed from under a connection still making the list.
struct FirstListWarmUp {
  std::thread thread;
  ~FirstListWarmUp() {
    if (thread.joinable()) thread.join();
  }
};

void warm_first_task_list(platform::App& app, const std::shared_ptr<AppState>& state, const Settings& settings) {
  auto warm = std::make_shared<FirstListWarmUp>();
  try {
    warm->thread = std::thread([state, modes = settings.modes, groups = settings.last_group_filter] {
      try {
        prepare_first_task_list(*state, modes, groups);
      } catch (...) {
      }
    });
  } catch (const std::system_error&) {
    return;
  }
  app.manage(std::move(warm));
}

void allow_media_scope(platform::App& app, const fs::path& media) {
  // The folder itself and everything below it, and the same for its canonical form, so a data
  // folder reached through a link serves its images too.
  std::vector<std::string> paths{media.string()};
  std::error_code ec;
  fs::path canonical = fs::canonical(media, ec);
  if (!ec && canonical != media) paths.push_back(canonical.string());
  for (const std::string& p : paths) {
    platform::Status s = app.allow_asset_directory(p, true);
    if (!s.ok()) throw std::runtime_error(s.error);
  }
}

}  // namespace

std::shared_ptr<AppState> open_storage(const fs::path& data_dir) {
  const fs::path file = data_dir / kDatabaseFileName;
  std::error_code ec;
  if (fs::is_regular_file(file, ec)) {
    Db check = open_database_file(file);  // its failure carries the engine's text alone
    ensure_daily_backup(check, data_dir);
  }
  Db conn;
  try {
    conn = open_database_file(file);
  } catch (const DbError& e) {
    throw AppError::db(e.what());
  }
  configure_connection(conn);
  try {
    register_text_functions(conn);  // the task search folds case with ICU
  } catch (const DbError& e) {
    throw AppError::db(e.what());
  }
  migrate(conn);
  std::string device_id = ensure_device_id(conn);
  DbState db{Hlc{device_id, 0, 0}, std::move(conn), {}};
  return std::make_shared<AppState>(data_dir, std::move(db));
}

std::shared_ptr<AppState> setup_storage(platform::App& app) {
  fs::path data_dir = resolve_data_dir();
  create_data_folders(data_dir);
  allow_media_scope(app, data_dir / "media");
  std::shared_ptr<AppState> state = open_storage(data_dir);
  app.manage(state);
  return state;
}

namespace {

// Deletes what interrupted writes of an earlier run left in the data folder: unfinished backup
// copies and the temporary files of whole-file writes, matched by their exact names. Only for the
// one run that holds the single-instance lock: no other run can be writing them then.
void remove_stale_temporary_files(const fs::path& data_dir) {
  remove_partial_backups(data_dir);
  // The folders that whole-file writes go to.
  for (const char* sub : {"media", "fonts", "exports"}) remove_whole_write_temps(data_dir / sub);
}

}  // namespace

void setup_app(platform::App& app) {
  std::shared_ptr<AppState> state = setup_storage(app);
  // The shell took the single-instance lock before the loop started; the command runner, which
  // may run beside the program, never gets here.
  remove_stale_temporary_files(state->data_path);

  std::shared_ptr<PanelState> panel = panel_state_from_settings(*state);
  Settings settings = load_settings(*state);
  app.manage(panel);

  platform::Status tray = build_tray(app);
  if (!tray.ok()) throw std::runtime_error(tray.error);

  apply_ui_scale(app);
  apply_widget_theme(app, settings.theme);

  if (!is_blank(settings.hotkey)) {
    platform::Status hk = apply_hotkey(app, settings.hotkey);
    if (!hk.ok()) std::fprintf(stderr, "Не удалось зарегистрировать горячую клавишу: %s\n", hk.error.c_str());
  }

  refresh_tray_tooltip(app);
  init_main_window(app);
  app.manage(std::make_shared<CloseGuard>());

  // The hover poll is a main-loop timer: it issues window operations, which belong to the main thread.
  panel_hover_worker(app);
  try {
    run_recurrence_pass(app);
  } catch (...) {
    // The first pass reports nothing: the worker tries again in a minute.
  }
  start_worker([&app] { recurrence_worker(app); });
  warm_first_task_list(app, state, settings);
}

namespace {

// Answers null once the configuration is built, or its target when building it threw.
void* build_context_thread(void* out) {
  bool built = platform::guard_entry("the configuration thread", false, [out] {
    *static_cast<platform::AppContext*>(out) = build_app_context();
    return true;
  });
  return built ? nullptr : out;
}

}  // namespace

void run(platform::Shell& shell) {
  shell.on_second_instance([](platform::App& app, std::vector<std::string>, std::string) { on_second_instance(app); });
  shell.register_opener();
  shell.register_autostart({});
  shell.on_global_shortcut([](platform::App& app, const std::string& shortcut, bool pressed) {
    on_global_shortcut(app, shortcut, pressed);
  });
  shell.on_window_event([](platform::App& app, const platform::WindowEvent& ev) { on_window_event(app, ev); });
  shell.on_command([](platform::App& app, CommandRequest req) { return dispatch_command(app, std::move(req)); });
  shell.on_setup([](platform::App& app) -> platform::Status {
    try {
      // Before the set-up hook returns, and so before the loop serves the first page request.
      hand_over_command_table(app, command_table());
      setup_app(app);
      return {};
    } catch (const std::exception& e) {
      return platform::Status::failure(e.what());
    }
  });

  // The configuration is large and built recursively: build it on a thread with a big stack.
  platform::AppContext context;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8 * 1024 * 1024) != 0 ||
      pthread_create(&thread, &attr, build_context_thread, &context) != 0) {
    stop_process("unable to create thread with 8MiB stack");
  }
  void* failed = nullptr;
  pthread_join(thread, &failed);
  pthread_attr_destroy(&attr);
  if (failed != nullptr) stop_process("unable to build the configuration");

  platform::Status built = shell.build(std::move(context));
  if (!built.ok()) stop_process("не удалось запустить Brenvo Voded: " + built.error);

  int code = shell.run_loop();
  // Workers may still hold the data lock: end without destroying shared state.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace voded
