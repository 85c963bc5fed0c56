// The content tab's host. The rich-text editor is not part of the page yet: until it is, the tab
// shows the stored text read-only, so nothing here can change (or lose) the task's content.
export interface ContentHostProps {
  initialHtml: string;
  dataDir: string;
  onChange: (html: string, text: string) => void;
  onError: (text: string) => void;
}

/** The content HTML as it is stored; the display form is the stored form while no editor rewrites it. */
export function storedContent(html: string): string {
  return html;
}

export function ContentHost({ initialHtml }: ContentHostProps) {
  // Parsed, never injected: only the text is shown.
  const text = new DOMParser().parseFromString(initialHtml, "text/html").body.textContent ?? "";
  return <div className="content-readonly">{text}</div>;
}
