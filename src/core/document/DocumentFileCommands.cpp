/*
 * Decides how a document file opens and is saved, and keeps the recent-file list and the signature
 * slots in registry values. The functions hold no state between calls: they work from their
 * arguments, the file on disk and the stored values. Only confirmReplace puts a question to the
 * user.
 */
#include "document/DocumentFileCommands.h"

#include "common/PathHelpers.h"
#include "common/Prompter.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace lw {

OpenFormat openFormatOf(const QString& path)
{
    const QString extension = extensionOf(path);
    if (extension.compare(QLatin1String("htm"), Qt::CaseInsensitive) == 0 ||
        extension.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
        return OpenFormat::Html;
    if (extension.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        return OpenFormat::Text;
    // Only a regular file is looked into: reading a pipe or a device would wait for ever.
    if (!QFileInfo(path).isFile())
        return OpenFormat::Text;
    // MatchContent leaves the file name out of the decision, so a page saved under an unrelated
    // extension is still recognised by how it begins.
    const QMimeType content = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    return content.inherits(QStringLiteral("text/html")) ? OpenFormat::Html : OpenFormat::Text;
}

bool isHeaderMode(const SettingsRecord& settings, bool isSign, bool isSaveAs)
{
    return settings.m_saveHeader && !isSign && (isSaveAs || !settings.m_integration);
}

bool confirmReplace(const QString& path)
{
    if (!isFileExist(path))
        return true;
    const QString question = fileNameOf(path) + QStringLiteral("\r\n") + text::loadText(250);
    return Prompter::ask(question, Prompter::Buttons::YesNo, Prompter::Icon::Exclamation,
                         text::loadText(216)) == Prompter::Answer::Yes;
}

bool addRecentFile(const QString& path)
{
    const QString section = QString::fromLatin1(reg::kRecentFileList);
    if (readRegValue(section, reg::recentFileName(0)) == path)
        return true;
    bool written = true;
    // Runs from the high slot down, so each entry is copied before it is overwritten; the old
    // entry in slot 3 drops out.
    for (int i = 2; i >= 0; --i)
        written = writeRegValue(section, reg::recentFileName(i + 1),
                                readRegValue(section, reg::recentFileName(i))) &&
                  written;
    // Here and in the loop the write stands before the "&&", so an earlier failure is remembered
    // but does not keep later values from being written.
    return writeRegValue(section, reg::recentFileName(0), path) && written;
}

bool saveSignSlot(qint16 index, const QString& path, const QString& signName)
{
    return writeRegValue(QString::fromLatin1(reg::kSign), reg::signName(index),
                         path + QLatin1Char('|') + signName);
}

} // namespace lw
