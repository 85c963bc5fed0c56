// The page entry: picks the view for this window, applies the user's theme and font, installs the
// document-wide guards and mounts the view. Nothing waits for the settings or the subscriptions:
// until they answer, the style sheet's defaults (the system's colour scheme) apply.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BackendApi } from "./api/backend";
import { EventNames, subscribe } from "./api/events";
import type { FontSettings } from "./api/types";
import { TaskWindowRoot } from "./card/TaskWindowRoot";
import { applyFont } from "./look/font";
import { applyTheme } from "./look/theme";
import { PanelApp } from "./panel/PanelApp";
import { installGuards, pageRoute } from "./page";

export function bootstrap(): void {
  const { taskId } = pageRoute();

  BackendApi.settings().then(
    (settings) => {
      applyTheme(settings.theme);
      applyFont(settings);
    },
    () => {},
  );

  // These live as long as the page.
  subscribe<string>(EventNames.themeChanged, (theme) => applyTheme(theme));
  subscribe<FontSettings>(EventNames.fontChanged, (font) => applyFont(font));

  installGuards();

  createRoot(document.getElementById("root")!).render(
    <StrictMode>{taskId ? <TaskWindowRoot taskId={taskId} /> : <PanelApp />}</StrictMode>,
  );
}
