// The main window's file commands: new, open, recent files, dropped files, save and save as.
#include "shell/MdiMenu.h"

#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "document/DocumentFileCommands.h"
#include "document/FrmMail.h"
#include "document/MailDocument.h"
#include "document/MailDocumentWriter.h"
#include "settings/SettingsRecord.h"
#include "settings/Signatures.h"
#include "text/TextTable.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

namespace lw {

using text::LoadResString;

FrmMail* MdiMenu::mnuNew_Click()
{
    auto* document = new FrmMail(this);
    document->document()->setHtml(mdVar().g_isHtml);
    addDocumentWindow(document);
    document->GetAppearence(document->document()->isHtml());
    return document;
}

void MdiMenu::addDocumentWindow(FrmMail* document)
{
    QMdiSubWindow* window = m_mdiArea->addSubWindow(document);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(style()->standardIcon(QStyle::SP_FileIcon));
    connect(document, &FrmMail::captionChanged, window,
            [window, document] { window->setWindowTitle(document->windowTitle()); });
    connect(document, &FrmMail::captionChanged, this, [this, document](const QString& caption) {
        if (activeDocument() == document)
            setStatusPanelText(1, caption);
        updateWindowMenu();
    });
    document->Form_Load();
    window->showMaximized();
    m_mdiArea->setActiveSubWindow(window);
    document->Form_Activate();
}

bool MdiMenu::OpenMailFile(const QString& path)
{
    const OpenFormat format = openFormatOf(path);
    if (format == OpenFormat::NotOpened) {
        Prompter::tell(notOpenedMessage(path), Prompter::Icon::Exclamation);
        return false;
    }
    mdVar().g_isOpenFile = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* document = new FrmMail(this);
    document->document()->setHtml(format == OpenFormat::Html);
    document->setFileToOpen(path, GetFileName(path));
    addDocumentWindow(document);
    QApplication::restoreOverrideCursor();
    return true;
}

void MdiMenu::mnuOpen_Click()
{
    SettingsRecord& s = mdVar();
    const QString filter = LoadResString(248) + " (*.htm *.html);;" + LoadResString(249) + " (*.txt *.doc);;" +
                           LoadResString(253) + " (*)";
    const QString path = Prompter::instance().openFileName(text::withoutAccessKey(LoadResString(102)),
                                                           s.g_strLastPath.isEmpty() ? QString()
                                                                                     : GetFilePath(s.g_strLastPath),
                                                           filter);
    if (path.isEmpty())
        return;
    s.g_strLastPath = path;
    if (!isFileExist(path)) {
        Prompter::tell(path + "\r\n" + LoadResString(251), Prompter::Icon::None);
        return;
    }
    OpenMailFile(path);
}

void MdiMenu::mnuRecentFile_Click(int index)
{
    const QString path = m_arrRecentFile.value(index);
    if (!isFileExist(path)) {
        Prompter::tell(path + "\r\n" + LoadResString(251), Prompter::Icon::None);
        m_recentFileActions[index]->setVisible(false);
        return;
    }
    mdVar().g_isOpenFile = true;
    auto* document = new FrmMail(this);
    document->setFileToOpen(path, m_recentFileActions[index]->text());
    addDocumentWindow(document);
}

bool MdiMenu::writeDocument(FrmMail* d, const QString& path, bool headerMode)
{
    QString error;
    if (!d->document()->save(path, mdVar().g_strVersion, headerMode, &error)) {
        // The document stays where it was and marked as changed: nothing the user typed is lost.
        Prompter::tell(saveFailedMessage(path, error), Prompter::Icon::Critical);
        return false;
    }
    return true;
}

void MdiMenu::registerSavedSignature(FrmMail* d)
{
    MailDocument* document = d->document();
    SaveSignSlot(qint16(document->signatureIndex()), document->filePath(), d->signName());
    LoadSign();
    d->setCaption(d->signName());
}

bool MdiMenu::mnuSave_Click(FrmMail* d)
{
    if (!d)
        return false;
    MailDocument* document = d->document();
    if (!document->hasFile())
        return mnuSaveAs_Click(d);
    if (!writeDocument(d, document->filePath(), isHeaderMode(mdVar(), document->isSignature(), false)))
        return false;
    if (document->isSignature()) {
        registerSavedSignature(d);
    } else {
        AddRecentFile(document->filePath());
        LoadRecentFileList();
    }
    return true;
}

bool MdiMenu::mnuSaveAs_Click(FrmMail* d)
{
    if (!d)
        return false;
    MailDocument* document = d->document();
    SettingsRecord& s = mdVar();
    QString folder;
    if (document->isSignature())
        folder = programFile(QStringLiteral("Sign"));
    else if (!s.g_strLastPath.isEmpty())
        folder = GetFilePath(s.g_strLastPath);
    else
        folder = tempHtmFolder();
    const QString filter = LoadResString(248) + "(*.html *.htm);;" + LoadResString(249) + "(*.txt)";
    const QString path = Prompter::saveFilePath(text::withoutAccessKey(LoadResString(105)), folder, filter);
    if (path.isEmpty())
        return false;
    s.g_strLastPath = path;
    if (!confirmReplace(path))
        return false;
    if (!writeDocument(d, path, isHeaderMode(s, document->isSignature(), true)))
        return false;
    const QString title = GetFileName(path);
    document->setTitle(title);
    d->setCaption(title);
    setStatusPanelText(1, title);
    if (document->isSignature()) {
        if (d->editsExistingSignature())
            s.g_nLastSign = qint16(document->signatureIndex());
        registerSavedSignature(d);
    } else {
        AddRecentFile(path);
        LoadRecentFileList();
    }
    return true;
}

void MdiMenu::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MdiMenu::dropEvent(QDropEvent* event)
{
    MDIForm_OLEDragDrop(event->mimeData());
    event->acceptProposedAction();
}

void MdiMenu::MDIForm_OLEDragDrop(const QMimeData* data)
{
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            OpenMailFile(url.toLocalFile());
    }
}

} // namespace lw
