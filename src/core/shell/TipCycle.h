#pragma once

#include <QStringList>

namespace lw {

struct SettingsRecord;

// Stepping through the tips of the day. Both ends wrap around, and every step keeps the tip
// shown as the settings' tip position, in memory and in the registry, so the next start goes on
// from there.
class TipCycle
{
public:
    // Starts on the settings' tip position when it names one of the tips; otherwise on the first
    // tip, and the position in memory goes back to 0.
    TipCycle(QStringList tips, SettingsRecord& settings);

    int currentIndex() const { return m_current; }
    int lastIndex() const { return m_tips.size() - 1; }
    // The tip shown, with its line breaks.
    QString currentText() const;

    void next();
    void previous();

private:
    void storePosition();

    QStringList m_tips;
    SettingsRecord& m_settings;
    int m_current = 0;
};

} // namespace lw
