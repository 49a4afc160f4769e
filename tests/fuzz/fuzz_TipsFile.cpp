// "TipOfDay.txt", which the user may edit with any editor: one tip per line, "|" for a line
// break inside a tip. Inputs run up to past the read limit (see fuzz_TipsFile.options), so that
// both the cut at that limit and the count of tips are reached.
#include "FuzzSupport.h"

#include "common/TextFile.h"
#include "settings/SettingsRecord.h"
#include "shell/TipCycle.h"
#include "shell/TipsFile.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFile(QStringLiteral("TipOfDay.txt"), bytes);
    QString notice;
    const QStringList tips = lw::loadTips(path, 1, &notice);
    fuzz::check(tips.size() <= lw::kTipCountLimit, "no more tips than the position can count",
                QString::number(tips.size()));
    for (const QString& tip : tips) {
        fuzz::check(!tip.contains(QLatin1Char('\r')) && !tip.contains(QLatin1Char('\n')),
                    "a tip is one line of the file", tip);
        fuzz::check(tip.size() <= lw::kTipLengthLimit, "a tip is cut at its limit", QString::number(tip.size()));
    }

    // An empty file is given the program's own tips; any other is read as far as the limits
    // allow, and the notice says where it stopped.
    if (bytes.isEmpty()) {
        fuzz::check(tips == lw::builtInTips(1) && notice.isEmpty(),
                    "an empty file gets the program's own tips");
    } else {
        const bool cut = bytes.size() > lw::kTipsFileReadLimit;
        fuzz::check(notice.contains(QStringLiteral("larger than a tips file")) == cut,
                    "the notice says when the file was cut at the read limit", notice);
        const bool counted = notice.contains(QStringLiteral("Only the first"));
        if (counted)
            fuzz::check(tips.size() == lw::kTipCountLimit,
                        "a file with more tips gives as many as can be counted",
                        QString::number(tips.size()));
        if (!cut) {
            // Read whole: the lines of the file, each cut at the length limit, as many as
            // can be counted.
            static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
            QStringList lines = lw::decodeTextFileBytes(bytes).split(lineEnd);
            if (lines.last().isEmpty())
                lines.removeLast();
            fuzz::check(counted == (lines.size() > lw::kTipCountLimit),
                        "the notice says when tips were left out", QString::number(lines.size()));
            lines.resize(qMin(lines.size(), qsizetype(lw::kTipCountLimit)));
            for (QString& line : lines)
                line.truncate(lw::kTipLengthLimit);
            fuzz::check(tips == lines, "the tips are the file's lines",
                        QString::number(tips.size()) + QLatin1Char('/') + QString::number(lines.size()));
        }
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
