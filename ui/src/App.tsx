import { useEffect, useState } from "react";
import { invoke } from "./api/bridge";

interface Health {
  app?: string;
  version?: string;
  [key: string]: unknown;
}

// Until the panel lands, the page shows what the native side reports about itself.
export function App() {
  const [health, setHealth] = useState<Health | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    invoke<Health>("health").then(setHealth, (e) => setError(String(e)));
  }, []);

  return (
    <main className="flex h-screen flex-col items-center justify-center gap-2 bg-white p-6 text-slate-800">
      <img src="/brand-mark.svg" alt="" className="h-16 w-16" />
      {health && (
        <p id="health" data-testid="health">
          {health.app} {health.version}
        </p>
      )}
      {error && (
        <p id="health-error" data-testid="health-error" className="text-red-700">
          {error}
        </p>
      )}
      {!health && !error && <p>…</p>}
    </main>
  );
}
