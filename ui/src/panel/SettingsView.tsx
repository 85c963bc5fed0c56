// The settings view's place inside the panel frame. The settings screen takes these properties from
// the panel; until it lands, the view offers only the way back to the list.
import type { Group, HealthReport, Settings, Tag, ThemeName } from "../api/types";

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

export function SettingsScreen({ onBack }: SettingsScreenProps) {
  return (
    <div className="settings-screen" data-testid="settings-screen">
      <button type="button" className="settings-back" onClick={onBack}>
        Назад
      </button>
    </div>
  );
}
