// The settings view of the side panel: catalog, appearance, time report, data and info tabs. Every
// change is saved at once through its own command; the local copy of the settings is patched with
// the values sent, never re-read, and handed to the panel so that it applies theme and font.
import { ArrowLeft } from "lucide-react";
import { useEffect, useReducer, useRef, useState, type ReactNode } from "react";
import { BackendApi } from "../api/backend";
import type { Group, HealthReport, Settings, Tag, ThemeName } from "../api/types";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { draftsReducer, kNoDrafts } from "../components/drafts";
import { colorForNewLabel } from "../look/colors";
import { AppearanceTab } from "./AppearanceTab";
import { CatalogTab } from "./CatalogTab";
import { DataTab } from "./DataTab";
import { useFontUpload, useHotkeyCapture, useSettingsActions, useTrash, type PendingConfirm } from "./hooks";
import { InfoTab } from "./InfoTab";
import { SettingsTabs, type SettingsTabId } from "./logic";
import { initialReport, reportReducer } from "./state";
import { TimeReportTab } from "./TimeReportTab";
import "./settings.css";

export interface SettingsScreenProps {
  groups: readonly Group[];
  tags: readonly Tag[];
  health: HealthReport | null;
  onBack: () => void;
  onChanged: () => Promise<unknown>;
  onSettingsChanged: (settings: Settings) => void;
  notify: (text: string) => void;
  reportError: (text: string) => void;
  onTheme: (theme: ThemeName) => void;
}

export function SettingsScreen(props: SettingsScreenProps) {
  const { groups, tags, health } = props;
  const [tab, setTab] = useState<SettingsTabId>("catalog");
  const [confirm, setConfirm] = useState<PendingConfirm | null>(null);
  const actions = useSettingsActions(props, setConfirm);
  const hotkeyField = useRef<HTMLButtonElement>(null);
  const hotkey = useHotkeyCapture(actions, () => hotkeyField.current?.focus());
  const font = useFontUpload(actions);
  const trash = useTrash(tab === "data", props.reportError);
  const [drafts, setDraft] = useReducer(draftsReducer, kNoDrafts);
  const [report, reportDispatch] = useReducer(reportReducer, undefined, () => initialReport());
  useConfirmHold(confirm !== null, () => setConfirm(null));

  const runConfirmed = async () => {
    const pending = confirm;
    setConfirm(null);
    if (!pending) return;
    await actions.catalog(pending.action);
    await trash.reload();
  };

  const { settings } = actions;
  const proposedColor = colorForNewLabel(groups, tags);
  const body: Record<SettingsTabId, () => ReactNode> = {
    catalog: () => (
      <CatalogTab
        groups={groups}
        tags={tags}
        proposedColor={proposedColor}
        drafts={drafts}
        setDraft={setDraft}
        actions={actions}
      />
    ),
    appearance: () =>
      settings ? (
        <AppearanceTab
          settings={settings}
          actions={actions}
          onTheme={props.onTheme}
          font={font}
          hotkey={hotkey}
          hotkeyField={hotkeyField}
        />
      ) : null,
    time: () => <TimeReportTab groups={groups} tags={tags} report={report} dispatch={reportDispatch} actions={actions} />,
    data: () => <DataTab health={health} trash={trash} onChanged={props.onChanged} actions={actions} />,
    info: () => <InfoTab health={health} />,
  };

  return (
    <div className="settings-screen" data-testid="settings-screen">
      <div className="settings-head">
        <button type="button" className="settings-back" onClick={props.onBack}>
          <ArrowLeft size={15} />
          Назад
        </button>
        <span className="settings-title">Настройки</span>
      </div>
      <nav className="settings-nav" aria-label="Разделы настроек">
        {SettingsTabs.map((t) => (
          <button
            type="button"
            key={t.id}
            className={tab === t.id ? "active" : ""}
            data-tab={t.id}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </nav>
      <div className="settings-body">
        {settings === null ? <p className="settings-note">Загрузка…</p> : null}
        {body[tab]()}
      </div>
      <ConfirmDialog
        open={confirm !== null}
        title={confirm?.title ?? ""}
        message={confirm?.message}
        confirmLabel={confirm?.confirmLabel}
        danger
        onConfirm={() => void runConfirmed()}
        onCancel={() => setConfirm(null)}
      />
    </div>
  );
}

/**
 * While the screen's dialog is open the native side keeps the panel shown, and Escape only closes
 * the dialog: the panel would hide itself on Escape.
 */
function useConfirmHold(open: boolean, close: () => void) {
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    BackendApi.panelPopup(open).catch(() => {});
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      closeRef.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open]);
}
