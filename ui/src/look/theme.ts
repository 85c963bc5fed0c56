// "light" and "dark" pin a palette; "system" leaves the choice to the system's colour scheme. Any
// other text is written as it is and matches neither rule, so the light palette applies.
export function applyTheme(theme: string): void {
  const root = document.documentElement;
  if (theme === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", theme);
}
