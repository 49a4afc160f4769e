// "TipOfDay.txt", which the user may edit with any editor: one tip per line, "|" for a line
// break inside a tip.
#include "FuzzSupport.h"

#include "settings/SettingsRecord.h"
#include "shell/TipCycle.h"
#include "shell/TipsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::scratchFile(QStringLiteral("TipOfDay.txt"), fuzz::bytes(data, size));
    const QStringList tips = lw::loadTips(path, 1);
    fuzz::check(tips.size() <= lw::kTipCountLimit, "no more tips than the position can count",
                QString::number(tips.size()));
    for (const QString& tip : tips) {
        fuzz::check(!tip.contains(QLatin1Char('\r')) && !tip.contains(QLatin1Char('\n')),
                    "a tip is one line of the file", tip);
        fuzz::check(tip.size() <= lw::kTipLengthLimit, "a tip is cut at its limit", QString::number(tip.size()));
    }

    // The tip window starts on the stored position.
    lw::SettingsRecord settings;
    settings.m_tipPosition = qint16(size % 7);
    const lw::TipCycle cycle(tips, settings);
    fuzz::check(tips.isEmpty() || (cycle.currentIndex() >= 0 && cycle.currentIndex() < tips.size()),
                "the tip shown is one of the file's", QString::number(cycle.currentIndex()));
    cycle.currentText();
    return 0;
}
