// Global hot keys on X11: passive grabs on the root window. A hot key is grabbed as the key a
// person presses (its keycode) with exactly the modifiers named, never by the symbol that key
// yields: under modifiers a key yields another symbol (Shift with K gives K, Ctrl+Pause gives
// Break, Alt+Print gives Sys_Req), so a grab matched by symbol would never fire. A combination
// that the X server itself takes (Ctrl+Alt+F1 switches the console) or that another program
// holds is refused when it is grabbed. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::gtk {

class X11HotKeys {
 public:
  // on_press gets the id of the hot key pressed, once per press (a key held down repeats nothing).
  explicit X11HotKeys(std::function<void(const std::string& id)> on_press);
  ~X11HotKeys();
  X11HotKeys(const X11HotKeys&) = delete;
  X11HotKeys& operator=(const X11HotKeys&) = delete;

  // Grabs the key of this X key name ("t", "5", "F1", "Print") with exactly these modifiers (bits of
  // platform::Modifier),
  // whatever the state of Caps Lock, Num Lock and Scroll Lock. The error text tells the user why
  // the combination cannot be had.
  Status grab(const std::string& id, unsigned modifiers, const std::string& key_name);
  void ungrab(const std::string& id);
  void ungrab_all();
  bool has(const std::string& id) const { return grabs_.count(id) != 0; }

 private:
  struct Grab {
    unsigned keycode = 0;
    unsigned mask = 0;                 // the X modifier mask a press must carry
    std::vector<unsigned> variants;    // mask combined with each set of lock modifiers
  };

  void release(const Grab& g);
  void on_key_event(bool press, unsigned keycode, unsigned state);

  std::function<void(const std::string&)> on_press_;
  std::map<std::string, Grab> grabs_;
  unsigned ignored_ = 0;   // lock modifiers, left out when a press is matched
  unsigned held_ = 0;      // keycode of the hot key being held down, 0 for none
  bool filter_added_ = false;

  friend struct X11HotKeysFilter;
};

}  // namespace platform::gtk
