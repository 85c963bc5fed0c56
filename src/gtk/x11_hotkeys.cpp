#include "gtk/x11_hotkeys.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's macros collide with the platform's names.
#undef Status
#undef Bool
#undef None

#include <memory>

#include "host/entry_guard.h"
#include "platform/accelerator.h"

namespace platform::gtk {

namespace {

constexpr unsigned kCoreModifiers = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

struct XkbDeleter {
  void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};
using XkbMap = std::unique_ptr<XkbDescRec, XkbDeleter>;

// The level a key reaches with these modifiers in this group, by its key type.
int level_of(XkbDescPtr xkb, unsigned keycode, int group, unsigned mods) {
  XkbKeyTypePtr type = XkbKeyKeyType(xkb, keycode, group);
  for (int i = 0; i < type->map_count; ++i) {
    const XkbKTMapEntryRec& e = type->map[i];
    if (e.active && (mods & type->mods.mask) == e.mods.mask) return e.level;
  }
  return 0;
}

struct KeyPlace {
  unsigned keycode = 0;
  int group = 0;
};

// The key that carries this symbol: the first with it on the first level of the lowest group
// (where a key's own label usually is), else the first that carries it anywhere.
std::optional<KeyPlace> find_key(XkbDescPtr xkb, KeySym sym) {
  std::optional<KeyPlace> anywhere;
  for (int group = 0; group < XkbNumKbdGroups; ++group) {
    for (unsigned kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
      if (group >= XkbKeyNumGroups(xkb, kc)) continue;
      const int width = XkbKeyGroupWidth(xkb, kc, group);
      for (int level = 0; level < width; ++level) {
        if (XkbKeySymEntry(xkb, kc, level, group) != sym) continue;
        if (level == 0) return KeyPlace{kc, group};
        if (!anywhere) anywhere = KeyPlace{kc, group};
      }
    }
    if (anywhere) return anywhere;
  }
  return anywhere;
}

// What the X server does itself with the key at this level, keeping the press from every client
// (switching the console, ending the server, moving the pointer, ...); null when it hands the
// press on. Modifier, group and control actions still deliver the key.
const char* server_action(XkbDescPtr xkb, unsigned keycode, int group, int level) {
  if (!XkbKeyHasActions(xkb, keycode)) return nullptr;
  switch (XkbKeyActionEntry(xkb, keycode, level, group)->type) {
    case XkbSA_NoAction:
    case XkbSA_SetMods:
    case XkbSA_LatchMods:
    case XkbSA_LockMods:
    case XkbSA_SetGroup:
    case XkbSA_LatchGroup:
    case XkbSA_LockGroup:
    case XkbSA_SetControls:
    case XkbSA_LockControls: return nullptr;
    case XkbSA_SwitchScreen: return "X-сервер переключает консоль";
    case XkbSA_Terminate: return "X-сервер завершает работу";
    default: return "X-сервер обрабатывает её сам";
  }
}

// The real modifier that a modifier key sits on (Alt_L on Mod1, Super_L on Mod4 as a rule).
unsigned modifier_of_key(Display* d, KeySym a, KeySym b) {
  unsigned m = XkbKeysymToModifiers(d, a);
  return m ? m : XkbKeysymToModifiers(d, b);
}

}  // namespace

struct X11HotKeysFilter {
  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* ev = static_cast<XEvent*>(native);
    if (ev->type != KeyPress && ev->type != KeyRelease) return GDK_FILTER_CONTINUE;
    guard_entry("the global shortcut", [&] {
      static_cast<X11HotKeys*>(data)->on_key_event(ev->type == KeyPress, ev->xkey.keycode, ev->xkey.state);
    });
    return GDK_FILTER_CONTINUE;
  }
};

X11HotKeys::X11HotKeys(std::function<void(const std::string&)> on_press) : on_press_(std::move(on_press)) {}

X11HotKeys::~X11HotKeys() {
  ungrab_all();
  if (filter_added_) gdk_window_remove_filter(gdk_get_default_root_window(), &X11HotKeysFilter::filter, this);
}

Status X11HotKeys::grab(const std::string& id, unsigned modifiers, const std::string& key_name) {
  GdkDisplay* gdisplay = gdk_display_get_default();
  if (!gdisplay || !GDK_IS_X11_DISPLAY(gdisplay)) return Status::failure("горячие клавиши есть только в сеансе X11");
  if (grabs_.count(id)) return Status::failure("комбинация уже назначена");
  Display* d = x_display();

  KeySym sym = XStringToKeysym(key_name.c_str());
  KeySym lower = sym, upper = sym;
  XConvertCase(sym, &lower, &upper);  // a letter key carries its small letter on the first level
  if (sym == NoSymbol) return Status::failure("неизвестная клавиша " + key_name);

  XkbMap xkb(XkbGetMap(d, XkbAllClientInfoMask | XkbAllServerInfoMask, XkbUseCoreKbd));
  if (!xkb) return Status::failure("не удалось прочитать раскладку клавиатуры");
  std::optional<KeyPlace> key = find_key(xkb.get(), lower);
  if (!key) return Status::failure("клавиши " + key_name + " нет в раскладке клавиатуры");

  unsigned mask = 0;
  if (modifiers & kModifierControl) mask |= ControlMask;
  if (modifiers & kModifierShift) mask |= ShiftMask;
  if (modifiers & kModifierAlt) {
    unsigned alt = modifier_of_key(d, XK_Alt_L, XK_Meta_L);
    if (!alt) return Status::failure("на клавиатуре нет клавиши Alt");
    mask |= alt;
  }
  if (modifiers & kModifierSuper) {
    unsigned super = modifier_of_key(d, XK_Super_L, XK_Super_R);
    if (!super) return Status::failure("на клавиатуре нет клавиши Super");
    mask |= super;
  }
  if (const char* action = server_action(xkb.get(), key->keycode, key->group, level_of(xkb.get(), key->keycode, key->group, mask))) {
    return Status::failure("комбинация не доходит до программ: " + std::string(action));
  }

  // Caps Lock, Num Lock and Scroll Lock may be on or off: one grab for each of their states.
  ignored_ = (LockMask | XkbKeysymToModifiers(d, XK_Num_Lock) | XkbKeysymToModifiers(d, XK_Scroll_Lock)) & kCoreModifiers;
  const unsigned free_locks = ignored_ & ~mask;
  Grab g{key->keycode, mask, {}};
  for (unsigned sub = free_locks;; sub = (sub - 1) & free_locks) {
    g.variants.push_back(mask | sub);
    if (sub == 0) break;
  }

  gdk_x11_display_error_trap_push(gdisplay);
  for (unsigned variant : g.variants) {
    XGrabKey(d, static_cast<int>(g.keycode), variant, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
  }
  XSync(d, False);
  const int error = gdk_x11_display_error_trap_pop(gdisplay);
  if (error != 0) {
    release(g);
    if (error == BadAccess) return Status::failure("комбинацию уже заняла другая программа");
    return Status::failure("X-сервер не дал назначить комбинацию (ошибка " + std::to_string(error) + ")");
  }
  if (!filter_added_) {
    gdk_window_add_filter(gdk_get_default_root_window(), &X11HotKeysFilter::filter, this);
    filter_added_ = true;
  }
  grabs_.emplace(id, std::move(g));
  return {};
}

void X11HotKeys::release(const Grab& g) {
  GdkDisplay* gdisplay = gdk_display_get_default();
  Display* d = x_display();
  // A variant that was never grabbed (the grab above failed part-way) answers an error: ignored.
  gdk_x11_display_error_trap_push(gdisplay);
  for (unsigned variant : g.variants) XUngrabKey(d, static_cast<int>(g.keycode), variant, DefaultRootWindow(d));
  XSync(d, False);
  gdk_x11_display_error_trap_pop_ignored(gdisplay);
}

void X11HotKeys::ungrab(const std::string& id) {
  auto it = grabs_.find(id);
  if (it == grabs_.end()) return;
  if (held_ == it->second.keycode) held_ = 0;
  release(it->second);
  grabs_.erase(it);
}

void X11HotKeys::ungrab_all() {
  for (const auto& [id, g] : grabs_) release(g);
  grabs_.clear();
  held_ = 0;
}

void X11HotKeys::on_key_event(bool press, unsigned keycode, unsigned state) {
  if (!press) {
    if (keycode == held_) held_ = 0;
    return;
  }
  const unsigned mods = state & kCoreModifiers & ~ignored_;
  for (const auto& [id, g] : grabs_) {
    if (g.keycode != keycode || (g.mask & ~ignored_) != mods) continue;
    // A key held down repeats its press; the hot key acts once until it is let go.
    if (held_ == keycode) return;
    held_ = keycode;
    std::string fired = id;  // the handler may change the grabs
    on_press_(fired);
    return;
  }
}

}  // namespace platform::gtk
