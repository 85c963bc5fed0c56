/*
 * Keeps a desktop in memory: windows, screens, tray, clipboard and shortcuts are plain state that
 * calls read and change. Most operations pass through record first, and a failure from it goes
 * back to the caller before any state is touched. Calls on a single window mostly share
 * with_window and read_window, which add the lookup by label. Callbacks run when the driver asks:
 * run_posted empties the queue of posted work, and advance_timers moves the simulated clock.
 * Keyboard focus is held twice, as a flag on each window and as one foreground handle, so code
 * that moves focus has to consider both.
 */
#include "headless/simulated.h"

#include <algorithm>

namespace platform {

namespace {
const char* const kNoWindow = "window not found";

std::string fmt_pos(Position p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string fmt_size(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }
}  // namespace

// Starts with one 1920x1080 screen at the origin whose work area is the whole screen, so monitor
// queries and center have something to answer with.
SimulatedApp::SimulatedApp() {
  Monitor m;
  m.name = "screen-0";
  m.bounds = {{0, 0}, {1920, 1080}};
  m.work_area = m.bounds;
  screens.push_back(m);
}

// The default accepts every operation and stores nothing. A failure returned from here would be
// the result of the calling operation, except in the timer calls and exit, which ignore it.
Status SimulatedApp::record(const std::string&, const std::string&) const { return {}; }
// By default an event is dropped; HeadlessApp overrides this to pass it to its sink.
void SimulatedApp::deliver(const std::string&, const std::string&, const Json&) {}

// The record comes before the lookup, so an operation on an unknown label is still recorded, and a
// failure from record wins over "window not found". The label and detail are joined by a space:
// set_size on "main" gives "main 800x600". The change gets a reference into the table and must not
// erase the window it is working on.
template <class F>
Status SimulatedApp::with_window(const std::string& operation, const std::string& label, const std::string& detail,
                                 F&& change) {
  Status s = record(operation, detail.empty() ? label : label + " " + detail);
  if (!s.ok()) return s;
  auto it = windows.find(label);
  if (it == windows.end()) return Status::failure(kNoWindow);
  change(it->second);
  return {};
}

// The reading twin of with_window, with the same order of checks; what the reader returns becomes
// the value of the result.
template <class T, class F>
Result<T> SimulatedApp::read_window(const std::string& operation, const std::string& label, F&& read) const {
  Status s = record(operation, label);
  if (!s.ok()) return Result<T>::failure(s.error);
  auto it = windows.find(label);
  if (it == windows.end()) return Result<T>::failure(kNoWindow);
  return Result<T>::of(read(it->second));
}

// The target is not checked against the window table, and the payload goes to deliver but not into
// the record.
Status SimulatedApp::emit(const std::string& target, const std::string& event, const Json& payload) {
  Status s = record("emit", event + " -> " + target);
  if (s.ok()) deliver(target, event, payload);
  return s;
}

Status SimulatedApp::allow_asset_directory(const std::string& path, bool recursive) {
  std::string entry = recursive ? path + "/**" : path;
  Status s = record("allow_asset_directory", entry);
  if (s.ok()) allowed_asset_dirs.push_back(entry);
  return s;
}

std::vector<std::string> SimulatedApp::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, w] : windows) labels.push_back(label);
  return labels;
}

Status SimulatedApp::create_window(const WindowDefinition& d) {
  Status s = record("create_window", d.label);
  if (!s.ok()) return s;
  // Labels are the keys of the table, so a second window with the same label is refused and the
  // first stays as it was.
  if (windows.count(d.label)) return Status::failure("a window with the label `" + d.label + "` already exists");
  SimulatedWindow w;
  w.definition = d;
  w.bounds.size = {static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height)};
  // A minimum needs both sides; a definition that gives just one gets no minimum at all.
  if (d.min_width && d.min_height) w.min_size = Size{static_cast<uint32_t>(*d.min_width), static_cast<uint32_t>(*d.min_height)};
  w.visible = d.visible;
  // A window created hidden does not hold the focus, even if its definition asks for it.
  w.focused = d.visible && d.focused;
  w.skip_taskbar = d.skip_taskbar;
  w.always_on_top = d.always_on_top;
  // The counter only moves forward, so a destroyed window's handle is not given to a later one.
  w.native = next_native_++;
  if (w.focused) foreground = w.native;
  windows.emplace(d.label, std::move(w));
  return {};
}

Status SimulatedApp::show_window(const std::string& label) {
  return with_window("show_window", label, "", [](SimulatedWindow& w) { w.visible = true; w.minimized = false; });
}
// Hiding also drops the focus flag, but the foreground handle keeps its value.
Status SimulatedApp::hide_window(const std::string& label) {
  return with_window("hide_window", label, "", [](SimulatedWindow& w) { w.visible = false; w.focused = false; });
}
// The empty change serves only to record the call and check the label. The erase waits until
// with_window has returned, since the change holds a reference to the entry. Unlike request_close,
// this does not ask on_close_request.
Status SimulatedApp::destroy_window(const std::string& label) {
  Status s = with_window("destroy_window", label, "", [](SimulatedWindow&) {});
  if (s.ok()) windows.erase(label);
  return s;
}
Status SimulatedApp::request_close(const std::string& label) {
  Status s = with_window("request_close", label, "", [](SimulatedWindow&) {});
  // With no handler the window closes; with one, it closes only if the handler returns true. A
  // handler that says no still leaves the call a success, because the request itself was made.
  if (s.ok() && (!on_close_request || on_close_request(label))) windows.erase(label);
  return s;
}
Result<bool> SimulatedApp::is_visible(const std::string& label) const {
  return read_window<bool>("is_visible", label, [](const SimulatedWindow& w) { return w.visible; });
}
Status SimulatedApp::set_position(const std::string& label, Position p) {
  return with_window("set_position", label, fmt_pos(p), [&](SimulatedWindow& w) { w.bounds.position = p; });
}
Result<Position> SimulatedApp::outer_position(const std::string& label) const {
  return read_window<Position>("outer_position", label, [](const SimulatedWindow& w) { return w.bounds.position; });
}
Status SimulatedApp::set_size(const std::string& label, Size size) {
  return with_window("set_size", label, fmt_size(size), [&](SimulatedWindow& w) { w.bounds.size = size; });
}
Result<Size> SimulatedApp::inner_size(const std::string& label) const {
  return read_window<Size>("inner_size", label, [](const SimulatedWindow& w) { return w.bounds.size; });
}
// An empty size removes the minimum and is recorded as "none"; the current bounds are not adjusted
// to a new minimum.
Status SimulatedApp::set_min_size(const std::string& label, std::optional<Size> size) {
  return with_window("set_min_size", label, size ? fmt_size(*size) : "none",
                     [&](SimulatedWindow& w) { w.min_size = size; });
}
Status SimulatedApp::set_focus(const std::string& label) {
  Status s = with_window("set_focus", label, "", [](SimulatedWindow&) {});
  if (!s.ok()) return s;
  // Visits all windows so that the others lose the focus. If the named window is not focusable,
  // none ends up focused and foreground keeps its old handle.
  for (auto& [l, w] : windows) {
    w.focused = l == label && w.focusable;
    if (w.focused) foreground = w.native;
  }
  return {};
}
Result<bool> SimulatedApp::is_focused(const std::string& label) const {
  return read_window<bool>("is_focused", label, [](const SimulatedWindow& w) { return w.focused; });
}
Status SimulatedApp::set_focusable(const std::string& label, bool focusable) {
  return with_window("set_focusable", label, focusable ? "true" : "false", [&](SimulatedWindow& w) {
    w.focusable = focusable;
    // A window that may not take the focus must not go on holding it; allowing it again does not
    // give the focus back.
    if (!focusable) w.focused = false;
  });
}
Status SimulatedApp::set_skip_taskbar(const std::string& label, bool skip) {
  return with_window("set_skip_taskbar", label, skip ? "true" : "false",
                     [&](SimulatedWindow& w) { w.skip_taskbar = skip; });
}
Status SimulatedApp::set_tool_window(const std::string& label, bool tool) {
  return with_window("set_tool_window", label, tool ? "true" : "false", [&](SimulatedWindow& w) { w.tool_window = tool; });
}
Status SimulatedApp::set_always_on_top(const std::string& label, bool on_top) {
  return with_window("set_always_on_top", label, on_top ? "true" : "false",
                     [&](SimulatedWindow& w) { w.always_on_top = on_top; });
}
// Visibility is left alone: a minimized window still counts as visible, and show_window restores
// it.
Status SimulatedApp::minimize(const std::string& label) {
  return with_window("minimize", label, "", [](SimulatedWindow& w) { w.minimized = true; w.focused = false; });
}
// Only the flag flips; the bounds stay, so the size and position read the same while maximized.
Status SimulatedApp::toggle_maximize(const std::string& label) {
  return with_window("toggle_maximize", label, "", [](SimulatedWindow& w) { w.maximized = !w.maximized; });
}
Result<bool> SimulatedApp::is_maximized(const std::string& label) const {
  return read_window<bool>("is_maximized", label, [](const SimulatedWindow& w) { return w.maximized; });
}
Status SimulatedApp::center(const std::string& label) {
  return with_window("center", label, "", [&](SimulatedWindow& w) {
    // Without a screen the position stays as it is, and the call still succeeds.
    if (screens.empty()) return;
    const Rect& a = screens.front().work_area;
    // The sizes are made signed before subtracting, so a window larger than the work area gets a
    // negative offset instead of a huge one. On a 1920 wide area a window of 800 lands at (1920 -
    // 800) / 2 = 560, and one of 2000 at -40.
    w.bounds.position = {a.position.x + (static_cast<int32_t>(a.size.width) - static_cast<int32_t>(w.bounds.size.width)) / 2,
                         a.position.y + (static_cast<int32_t>(a.size.height) - static_cast<int32_t>(w.bounds.size.height)) / 2};
  });
}
Status SimulatedApp::set_icon(const std::string& label, const std::vector<uint8_t>& rgba, uint32_t width,
                              uint32_t height) {
  // Four bytes per pixel: a 16x16 icon needs 1024. The product is taken in 64 bits, since
  // 65536x65536 would wrap to 0 in 32 bits and match an empty buffer.
  if (static_cast<uint64_t>(width) * height * 4 != rgba.size()) {
    // The mismatch is recorded like any other attempt, and a failure from record takes precedence
    // over the size error.
    Status s = record("set_icon", label);
    return s.ok() ? Status::failure("icon pixels do not match its size") : s;
  }
  return with_window("set_icon", label, fmt_size({width, height}),
                     [&](SimulatedWindow& w) { w.icon_size = {width, height}; });
}
// An empty value means following the system and is recorded as "system".
Status SimulatedApp::set_dark_widgets(std::optional<bool> dark) {
  Status s = record("set_dark_widgets", dark ? (*dark ? "dark" : "light") : "system");
  if (s.ok()) dark_widgets = dark;
  return s;
}

Status SimulatedApp::set_zoom(const std::string& label, double zoom) {
  return with_window("set_zoom", label, std::to_string(zoom), [&](SimulatedWindow& w) { w.zoom = zoom; });
}
// Goes through current_monitor, so the query is recorded under that name and fails for the same
// reasons.
Result<double> SimulatedApp::scale_factor(const std::string& label) const {
  Result<Monitor> m = current_monitor(label);
  if (!m.ok()) return Result<double>::failure(m.error);
  return Result<double>::of(m.value->scale_factor);
}
Result<Monitor> SimulatedApp::current_monitor(const std::string& label) const {
  Status s = record("current_monitor", label);
  if (!s.ok()) return Result<Monitor>::failure(s.error);
  auto it = windows.find(label);
  if (it == windows.end()) return Result<Monitor>::failure(kNoWindow);
  if (screens.empty()) return Result<Monitor>::failure("no monitor");
  // The monitor that holds the window's centre, else the first one.
  const Rect& b = it->second.bounds;
  int64_t cx = b.position.x + b.size.width / 2, cy = b.position.y + b.size.height / 2;
  for (const Monitor& m : screens) {
    const Rect& r = m.bounds;
    // The right and bottom edges are exclusive, so a centre on a shared edge belongs to just one
    // monitor: x = 1920 is outside a screen 1920 wide starting at 0 and inside its right-hand
    // neighbour.
    if (cx >= r.position.x && cx < r.position.x + static_cast<int64_t>(r.size.width) && cy >= r.position.y &&
        cy < r.position.y + static_cast<int64_t>(r.size.height)) {
      return Result<Monitor>::of(m);
    }
  }
  return Result<Monitor>::of(screens.front());
}

Result<uint64_t> SimulatedApp::native_handle(const std::string& label) const {
  return read_window<uint64_t>("native_handle", label, [](const SimulatedWindow& w) { return w.native; });
}

Result<uint64_t> SimulatedApp::foreground_window() const {
  Status s = record("foreground_window", "");
  if (!s.ok()) return Result<uint64_t>::failure(s.error);
  return Result<uint64_t>::of(foreground);
}

// Unlike set_focus, the foreground handle changes even when the window is not focusable or the
// handle matches no window here; in both cases no window here keeps the focus.
Status SimulatedApp::activate_window(uint64_t handle) {
  Status s = record("activate_window", std::to_string(handle));
  if (!s.ok()) return s;
  // A handle of another program's window is taken as given; one of ours also takes the keyboard.
  for (auto& [l, w] : windows) w.focused = w.native == handle && w.focusable;
  foreground = handle;
  return {};
}

Result<Position> SimulatedApp::cursor_position() const {
  Status s = record("cursor_position", "");
  if (!s.ok()) return Result<Position>::failure(s.error);
  return Result<Position>::of(cursor);
}
Result<std::vector<Monitor>> SimulatedApp::monitors() const {
  Status s = record("monitors", "");
  if (!s.ok()) return Result<std::vector<Monitor>>::failure(s.error);
  return Result<std::vector<Monitor>>::of(screens);
}
Result<Monitor> SimulatedApp::primary_monitor() const {
  Status s = record("primary_monitor", "");
  if (!s.ok()) return Result<Monitor>::failure(s.error);
  // An unset index, or one past the end after the screens were changed, is an error; there is no
  // fall back to the first screen as in current_monitor.
  if (!primary_screen || *primary_screen >= screens.size()) return Result<Monitor>::failure("no primary monitor");
  return Result<Monitor>::of(screens[*primary_screen]);
}

void SimulatedApp::post_to_main(std::function<void()> fn) {
  std::lock_guard lock(posted_mutex_);
  posted_.push_back(std::move(fn));
}

// Runs until the queue is empty, including work posted by the work it runs; a function that always
// posts itself again would keep it from returning.
void SimulatedApp::run_posted() {
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(posted_mutex_);
      if (posted_.empty()) return;
      // The batch is taken under the lock but run after its release, so a posted function can call
      // post_to_main without deadlock. Order of posting is kept.
      batch.swap(posted_);
    }
    for (auto& fn : batch) fn();
  }
}

TimerId SimulatedApp::start_timer(uint32_t interval_ms, std::function<bool()> fn) {
  (void)record("start_timer", std::to_string(interval_ms));  // logged only: timers cannot fail
  TimerId id = next_timer_++;
  // The first run is one full interval after the simulated present, not at once.
  timers_[id] = Timer{interval_ms, now_ms_ + interval_ms, std::move(fn)};
  return id;
}

void SimulatedApp::cancel_timer(TimerId id) {
  (void)record("cancel_timer", std::to_string(id));  // logged only: a cancel cannot fail
  timers_.erase(id);
}

// Plays all timers due up to now_ms. Timers of 100 and 250 ms started at 0 and advanced to 300 run
// at 100, 200, 250 and 300, the first, first, second and first again. A timer whose function
// returns false is removed.
void SimulatedApp::advance_timers(uint64_t now_ms) {
  for (;;) {
    // The earliest due timer first, so timers interleave as a real loop would run them.
    auto due = std::min_element(timers_.begin(), timers_.end(),
                                [](const auto& a, const auto& b) { return a.second.next_ms < b.second.next_ms; });
    if (due == timers_.end() || due->second.next_ms > now_ms) {
      // The clock does not go back: an earlier now_ms leaves it as it is.
      now_ms_ = std::max(now_ms_, now_ms);
      return;
    }
    TimerId id = due->first;
    // The clock stands at the timer's own due time during its call, so a timer started in the
    // callback counts from there and may still run in this same advance.
    now_ms_ = std::max(now_ms_, due->second.next_ms);
    // Moved on before the call, at least by 1 ms: an interval of 0 would otherwise stay due
    // forever and the loop would not end.
    due->second.next_ms += std::max<uint32_t>(due->second.interval_ms, 1);
    // A copy is called, because the callback may cancel its own timer and so destroy the stored
    // function while it runs.
    std::function<bool()> fn = due->second.fn;
    // Erased by id, not through the iterator, which is invalid if the callback has cancelled the
    // timer; erasing a missing id does nothing.
    if (!fn()) timers_.erase(id);
  }
}

void SimulatedApp::exit(int code) {
  (void)record("exit", std::to_string(code));  // logged only: exit cannot fail
  // Only notes the code and returns, so the caller carries on; HeadlessApp overrides this to end
  // its loop.
  exit_code = code;
}

Status SimulatedApp::restart() {
  Status s = record("restart", "");
  if (s.ok()) ++restarts;
  return s;
}

// The pixels are ignored and only the icon size is recorded. The handler is kept so that tray
// events can be played to it later; a second call replaces the tooltip and the handler.
Status SimulatedApp::tray_create(const std::vector<uint8_t>&, uint32_t width, uint32_t height,
                                 const std::string& tooltip, std::function<void(App&, const TrayEvent&)> on_event) {
  Status s = record("tray_create", fmt_size({width, height}));
  if (!s.ok()) return s;
  tray_exists = true;
  tray_tooltip = tooltip;
  tray_handler = std::move(on_event);
  return {};
}
Status SimulatedApp::tray_set_tooltip(const std::string& tooltip) {
  Status s = record("tray_set_tooltip", tooltip);
  if (s.ok()) tray_tooltip = tooltip;
  return s;
}
// Replaces the whole menu; the record holds only the number of items.
Status SimulatedApp::tray_set_menu(const std::vector<TrayMenuItem>& items) {
  Status s = record("tray_set_menu", std::to_string(items.size()));
  if (s.ok()) tray_menu = items;
  return s;
}

// The accelerator is kept as the text given, without parsing, so unregistering needs the same
// spelling.
Status SimulatedApp::register_shortcut(const std::string& accelerator) {
  Status s = record("register_shortcut", accelerator);
  if (s.ok()) shortcuts.insert(accelerator);
  return s;
}
Status SimulatedApp::unregister_shortcut(const std::string& accelerator) {
  Status s = record("unregister_shortcut", accelerator);
  if (s.ok()) shortcuts.erase(accelerator);
  return s;
}
Status SimulatedApp::unregister_all_shortcuts() {
  Status s = record("unregister_all_shortcuts", "");
  if (s.ok()) shortcuts.clear();
  return s;
}

Status SimulatedApp::autostart_enable() {
  Status s = record("autostart_enable", "");
  if (s.ok()) autostart = true;
  return s;
}
Status SimulatedApp::autostart_disable() {
  Status s = record("autostart_disable", "");
  if (s.ok()) autostart = false;
  return s;
}
Result<bool> SimulatedApp::autostart_is_enabled() const {
  Status s = record("autostart_is_enabled", "");
  if (!s.ok()) return Result<bool>::failure(s.error);
  return Result<bool>::of(autostart);
}

// URLs and paths go into the same list, in the order they were opened; nothing is launched.
Status SimulatedApp::open_url(const std::string& url) {
  Status s = record("open_url", url);
  if (s.ok()) opened.push_back(url);
  return s;
}
Status SimulatedApp::open_path(const std::string& path) {
  Status s = record("open_path", path);
  if (s.ok()) opened.push_back(path);
  return s;
}

Result<ClipboardText> SimulatedApp::clipboard_read_text() {
  Status s = record("clipboard_read_text", "");
  if (!s.ok()) return Result<ClipboardText>::failure(s.error);
  // An empty clipboard is a success without text, with the reason beside it; a failure comes only
  // from record.
  if (!clipboard) return Result<ClipboardText>::of({std::nullopt, kEmptyClipboardText});
  return Result<ClipboardText>::of({clipboard, {}});
}
// The text itself is left out of the record, whose detail is empty.
Status SimulatedApp::clipboard_write_text(const std::string& text) {
  Status s = record("clipboard_write_text", "");
  if (s.ok()) clipboard = text;
  return s;
}

}  // namespace platform
