/*
 * Walks a list of tips by index, wrapping at both ends. Each step stores the new index in the
 * settings record and the registry. The settings are held by reference, so they must outlive this
 * object.
 */
#include "shell/TipCycle.h"

#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "shell/TipsFile.h"

namespace lw {

TipCycle::TipCycle(QStringList tips, SettingsRecord& settings)
    : m_tips(std::move(tips))
    , m_settings(settings)
{
    // With an empty list lastIndex() is -1, so no stored position passes and m_current stays 0.
    if (settings.m_tipPosition >= 0 && settings.m_tipPosition <= lastIndex())
        m_current = settings.m_tipPosition;
    else
        m_settings.m_tipPosition = 0;
}

QString TipCycle::currentText() const
{
    return tipDisplayText(m_tips.value(m_current));
}

void TipCycle::next()
{
    if (m_tips.isEmpty())
        return;
    m_current = m_current >= lastIndex() ? 0 : m_current + 1;
    storePosition();
}

void TipCycle::previous()
{
    if (m_tips.isEmpty())
        return;
    m_current = m_current <= 0 ? lastIndex() : m_current - 1;
    storePosition();
}

void TipCycle::storePosition()
{
    // The cast holds because loadTips() returns at most 32767 tips, making 32766 the highest
    // index.
    m_settings.m_tipPosition = qint16(m_current);
    reg::nTipPos.write(QString::number(m_current));
}

} // namespace lw
