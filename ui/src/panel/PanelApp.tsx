import { useEffect, useState } from "react";
import { DirectCalls } from "../api/backend";
import type { HealthReport } from "../api/types";

// The main panel's root. The panel itself (list, filters, rows) is not built yet: until then it
// shows what the native side reports about itself.
export function PanelApp() {
  const [health, setHealth] = useState<HealthReport | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    DirectCalls.health().then(
      (h) => live && setHealth(h),
      (e) => live && setError(String(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="panel-placeholder">
      <img src="/brand-mark.svg" alt="" width={64} height={64} />
      {health && (
        <p id="health" data-testid="health">
          {health.app} {health.version}
        </p>
      )}
      {error && (
        <p id="health-error" data-testid="health-error">
          {error}
        </p>
      )}
      {!health && !error && <p>…</p>}
    </main>
  );
}
