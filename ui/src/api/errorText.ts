// The text a failure shows on a page. The native side rejects with the plain error text; anything
// else that ends up in a catch (an Error thrown by the page's own code or by the web view) shows
// its message alone, never "Error: ..." in front of it.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
