import { useEffect, useRef } from "react";
import { subscribe } from "./events";

/**
 * Keeps a subscription for as long as the view is mounted. The latest handler is always the one
 * called, so a handler that closes over the view's current state does not renew the subscription;
 * `deps` renew it when the subscription itself must change.
 */
export function useEvent<T>(event: string, handler: (payload: T) => void, deps: readonly unknown[] = []): void {
  const current = useRef(handler);
  useEffect(() => {
    current.current = handler;
  });
  useEffect(
    () => subscribe<T>(event, (payload) => current.current(payload)),
    [event, ...deps],
  );
}
