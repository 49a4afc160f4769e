// "TipOfDay.txt", which the user may edit with any editor: one tip per line, "|" for a line
// break inside a tip. Inputs run up to past the read limit (see fuzz_TipsFile.options), so that
// both the cut at that limit and the count of tips are reached; the seeds sit at and one past
// each limit (bytes read, tips counted, characters of a tip). The tips expected are the file's
// lines decoded here, without the reader's own decoding.
#include "FuzzSupport.h"

#include "settings/SettingsRecord.h"
#include "shell/TipCycle.h"
#include "shell/TipsFile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextCodec>

namespace {

// The rule's limits, written out here: a reader that moves one of them fails.
constexpr qsizetype kReadLimit = 256 * 1024;
constexpr qsizetype kLengthLimit = 2000;
constexpr qsizetype kCountLimit = 32767;

// UTF-8 when the bytes are valid UTF-8, Windows-1252 otherwise.
QString decoded(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QTextCodec::codecForName("Windows-1252")->toUnicode(bytes);
}

// Bytes cut at the read limit without the first bytes of a UTF-8 letter the cut split.
QByteArray cutAtLimit(const QByteArray& bytes)
{
    QByteArray cut = bytes.left(kReadLimit);
    for (qsizetype back = 1; back <= 3 && back <= cut.size(); ++back) {
        const uchar c = uchar(cut.at(cut.size() - back));
        if ((c & 0xC0) == 0x80)
            continue; // a following byte: look further back for its lead
        const qsizetype needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (needed > back)
            cut.chop(back);
        break;
    }
    return cut;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFile(QStringLiteral("TipOfDay.txt"), bytes);
    QString notice;
    const QStringList tips = lw::loadTips(path, 1, &notice);

    // An empty file is given the program's own tips; any other is read as far as the limits
    // allow, and the notice says where it stopped.
    if (bytes.isEmpty()) {
        fuzz::check(tips == lw::builtInTips(1) && notice.isEmpty(),
                    "an empty file gets the program's own tips");
    } else {
        const bool cut = bytes.size() > kReadLimit;
        fuzz::check(notice.contains(QStringLiteral("larger than a tips file")) == cut,
                    "the notice says when the file was cut at the read limit", notice);
        // The lines of what was read, each cut at the length limit, as many as can be counted.
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        QStringList lines = decoded(cut ? cutAtLimit(bytes) : bytes).split(lineEnd);
        if (lines.last().isEmpty())
            lines.removeLast();
        const bool counted = lines.size() > kCountLimit;
        fuzz::check(notice.contains(QStringLiteral("Only the first")) == counted,
                    "the notice says when tips were left out", QString::number(lines.size()));
        lines.resize(qMin(lines.size(), kCountLimit));
        bool shortened = false;
        for (QString& line : lines) {
            shortened = shortened || line.size() > kLengthLimit;
            line.truncate(kLengthLimit);
        }
        fuzz::check(notice.contains(QStringLiteral("cut short")) == shortened,
                    "the notice says when tips were cut short", notice);
        fuzz::check(tips.size() == lines.size(), "as many tips as lines read",
                    QString::number(tips.size()) + QLatin1Char('/') + QString::number(lines.size()));
        for (qsizetype i = 0; i < tips.size(); ++i)
            fuzz::check(tips.at(i) == lines.at(i), "each tip is its line of the file",
                        QStringLiteral("tip %1: %2 characters, the line %3")
                            .arg(i)
                            .arg(tips.at(i).size())
                            .arg(lines.at(i).size()));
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
