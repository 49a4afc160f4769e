// The main window's file commands: new, open, recent files, dropped files, save and save as.
#include "shell/MainWindow.h"

#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "document/DocumentFileCommands.h"
#include "document/MailDocumentWindow.h"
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
#include <QPointer>
#include <QStyle>
#include <QUrl>

namespace lw {

using text::loadText;

// The HTML flag comes from the settings and is set before addDocumentWindow, because that call
// loads the document. The appearance is applied afterwards and reads the flag back from the
// document, so it follows whatever format the document has after loading.
MailDocumentWindow* MainWindow::newDocument()
{
    auto* document = new MailDocumentWindow(this);
    document->document()->setHtml(appSettings().m_html);
    addDocumentWindow(document);
    document->applyAppearance(document->document()->isHtml());
    return document;
}

bool MainWindow::addDocumentWindow(MailDocumentWindow* document)
{
    // Held in a QPointer so that it turns null if that window is destroyed before it is needed
    // again. It is also null when this is the first document.
    const QPointer<QMdiSubWindow> wasActive = m_mdiArea->activeSubWindow();
    QMdiSubWindow* window = m_mdiArea->addSubWindow(document);
    // Closing the sub-window destroys it together with the document inside it. Without this, a
    // closed window would only be hidden and would stay in the area's list.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(style()->standardIcon(QStyle::SP_FileIcon));
    connect(document, &MailDocumentWindow::captionChanged, window,
            [window, document] { window->setWindowTitle(document->windowTitle()); });
    // Connected before load(), so a caption that changes during loading already reaches the title
    // and the Window menu. Panel 1 shows the active document's caption, so a change in a
    // background document must not write to it.
    connect(document, &MailDocumentWindow::captionChanged, this, [this, document](const QString& caption) {
        if (activeDocument() == document)
            setStatusPanelText(1, caption);
        updateWindowMenu();
    });
    if (!document->load()) {
        // Nothing opens under the name of a file that could not be read.
        const bool signature = document->document()->isSignature();
        // The sub-window became the document's parent in addSubWindow, so this destroys both. That
        // is why the signature flag is read beforehand.
        delete window;
        // The area would hand the focus to a window of its own choosing: the user goes on in
        // the one that was active.
        if (wasActive)
            m_mdiArea->setActiveSubWindow(wasActive);
        if (signature)
            showOptionsAfterSignature();
        return false;
    }
    window->showMaximized();
    m_mdiArea->setActiveSubWindow(window);
    document->onActivated();
    return true;
}

bool MainWindow::openMailFile(const QString& path)
{
    const OpenFormat format = openFormatOf(path);
    appSettings().m_openFile = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* document = new MailDocumentWindow(this);
    // The format, worked out from the path, and the file must both be set before
    // addDocumentWindow, which does the loading.
    document->document()->setHtml(format == OpenFormat::Html);
    document->setFileToOpen(path, fileNameOf(path));
    const bool opened = addDocumentWindow(document);
    // Override cursors form a stack, so each set needs one restore. A return added between the two
    // would leave the wait cursor showing.
    QApplication::restoreOverrideCursor();
    return opened;
}

void MainWindow::openDocument()
{
    SettingsRecord& s = appSettings();
    // Two semicolons separate the entries of a Qt file filter. This one offers HTML files, then
    // .txt and .doc, then everything.
    const QString filter = loadText(248) + " (*.htm *.html);;" + loadText(249) + " (*.txt *.doc);;" +
                           loadText(253) + " (*)";
    const QString path = Prompter::instance().openFileName(text::withoutAccessKey(loadText(102)),
                                                           s.m_lastPath.isEmpty() ? QString()
                                                                                     : folderOf(s.m_lastPath),
                                                           filter);
    if (path.isEmpty())
        return;
    // Remembered before the existence check, so the next dialog starts in this folder even when
    // the file turns out to be missing.
    s.m_lastPath = path;
    if (!isFileExist(path)) {
        Prompter::tell(path + "\r\n" + loadText(251), Prompter::Icon::None);
        return;
    }
    openMailFile(path);
}

void MainWindow::openRecentFile(int index)
{
    const QString path = m_recentFiles.value(index);
    if (!isFileExist(path)) {
        Prompter::tell(path + "\r\n" + loadText(251), Prompter::Icon::None);
        // Only the menu entry is hidden. The path stays in m_recentFiles, so the other entries
        // keep matching their indexes.
        m_recentFileActions[index]->setVisible(false);
        return;
    }
    appSettings().m_openFile = true;
    auto* document = new MailDocumentWindow(this);
    document->setFileToOpen(path, m_recentFileActions[index]->text());
    addDocumentWindow(document);
}

bool MainWindow::writeDocument(MailDocumentWindow* d, const QString& path, bool headerMode)
{
    QString error;
    if (!d->document()->save(path, appSettings().m_version, headerMode, &error)) {
        // The document stays where it was and marked as changed: nothing the user typed is lost.
        Prompter::tell(saveFailedMessage(path, error), Prompter::Icon::Critical);
        return false;
    }
    return true;
}

// The slot is stored first because loadSignatures reads the slots again; in the other order the
// menu would miss this change.
void MainWindow::registerSavedSignature(MailDocumentWindow* d)
{
    MailDocument* document = d->document();
    saveSignSlot(qint16(document->signatureIndex()), document->filePath(), d->signName());
    loadSignatures();
    d->setCaption(d->signName());
}

// A document without a file goes to saveDocumentAs, which does its own registering. Otherwise the
// file is rewritten in place, and only after a successful write is the signature slot or the
// recent-file list updated.
bool MainWindow::saveDocument(MailDocumentWindow* d)
{
    if (!d)
        return false;
    MailDocument* document = d->document();
    if (!document->hasFile())
        return saveDocumentAs(d);
    if (!writeDocument(d, document->filePath(), isHeaderMode(appSettings(), document->isSignature(), false)))
        return false;
    if (document->isSignature()) {
        registerSavedSignature(d);
    } else {
        addRecentFile(document->filePath());
        loadRecentFiles();
    }
    return true;
}

// The dialog starts in the Sign folder for a signature, else in the last used folder, else in the
// temporary one. Cancelling, refusing to replace a file or a failed write returns false before
// title, caption and lists are touched, though the last path is already remembered once one is
// chosen.
bool MainWindow::saveDocumentAs(MailDocumentWindow* d)
{
    if (!d)
        return false;
    MailDocument* document = d->document();
    SettingsRecord& s = appSettings();
    QString folder;
    if (document->isSignature())
        folder = programFile(QStringLiteral("Sign"));
    else if (!s.m_lastPath.isEmpty())
        folder = folderOf(s.m_lastPath);
    else
        folder = tempHtmFolder();
    const QString filter = loadText(248) + "(*.html *.htm);;" + loadText(249) + "(*.txt)";
    const QString path = Prompter::saveFilePath(text::withoutAccessKey(loadText(105)), folder, filter);
    if (path.isEmpty())
        return false;
    s.m_lastPath = path;
    if (!confirmReplace(path))
        return false;
    if (!writeDocument(d, path, isHeaderMode(s, document->isSignature(), true)))
        return false;
    const QString title = fileNameOf(path);
    document->setTitle(title);
    d->setCaption(title);
    setStatusPanelText(1, title);
    if (document->isSignature()) {
        if (d->editsExistingSignature())
            s.m_lastSign = qint16(document->signatureIndex());
        registerSavedSignature(d);
    } else {
        addRecentFile(path);
        loadRecentFiles();
    }
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only after the drag was accepted here, so drags without URLs never reach
    // dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    openDroppedFiles(event->mimeData());
    event->acceptProposedAction();
}

void MainWindow::openDroppedFiles(const QMimeData* data)
{
    for (const QUrl& url : data->urls()) {
        // URLs that are not local files are skipped. The result of openMailFile is ignored, so one
        // unreadable file does not stop the ones after it.
        if (url.isLocalFile())
            openMailFile(url.toLocalFile());
    }
}

} // namespace lw
