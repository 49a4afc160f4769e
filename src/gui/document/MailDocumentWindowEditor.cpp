// The document window's body editor: formatting toolbar, font, size and heading lists, the keys
// of the body, links, pictures and colours. The text rules are those of htmledit; the window
// only passes them the body with its selection and shows what they return.
#include "document/MailDocumentWindow.h"

#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "common/ThemeIcon.h"
#include "document/BodyText.h"
#include "document/HtmlEditing.h"
#include "document/MailDocument.h"
#include "htmltools/ColorPicker.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace lw {
namespace {

using text::loadText;

// Pictures of the formatting toolbar: freedesktop names, with copies in the resources.
const QPair<const char*, const char*> kToolbarIcons[] = {
    {"cmdBold", "format-text-bold"},
    {"cmdItalic", "format-text-italic"},
    {"cmdUnderlign", "format-text-underline"},
    {"cmdLeft", "format-justify-left"},
    {"cmdCenter", "format-justify-center"},
    {"cmdRight", "format-justify-right"},
    {"cmdList", "format-list-unordered"},
    {"cmdSpace", "format-indent-more"},
    {"cmdFontColor", "format-text-color"},
    {"cmdBodyColor", "format-fill-color"},
    {"cmdImg", "insert-image"},
    {"cmdLinkUrl", "insert-link"},
    {"cmdInsertSign", "document-sign"},
};

// The caption the colour picker shows when the editor opens it.
const QString kPickerCaption = QStringLiteral("HexaColor");

// Hands the body's key presses to the editor first; a key it has handled goes no further.
class BodyKeyFilter : public QObject
{
public:
    BodyKeyFilter(QObject* parent, std::function<bool(QKeyEvent*)> onKey)
        : QObject(parent), m_onKey(std::move(onKey))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && m_onKey(static_cast<QKeyEvent*>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QKeyEvent*)> m_onKey;
};

} // namespace

void MailDocumentWindow::buildEditor()
{
    m_htmlToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const auto& [key, icon] : kToolbarIcons) {
        if (QAction* a = m_htmlToolBar->findChild<QAction*>(QString::fromLatin1(key)))
            a->setIcon(themeIcon(QString::fromLatin1(icon)));
    }
    // The lists act when the user picks an entry, not when the window fills them.
    connect(m_fontCombo, &QComboBox::activated, this, [this] {
        showBody(htmledit::chooseFont(currentBody(), m_fontCombo->currentText(), m_openTags));
        refreshPreview();
    });
    connect(m_sizeCombo, &QComboBox::activated, this, [this] {
        showBody(htmledit::chooseFontSize(currentBody(), m_sizeCombo->currentText(), m_openTags));
        refreshPreview();
    });
    connect(m_headingCombo, &QComboBox::activated, this, [this](int entry) {
        showBody(htmledit::chooseHeading(currentBody(), entry, m_openTags));
        refreshPreview();
    });
    m_bodyEdit->installEventFilter(
        new BodyKeyFilter(this, [this](QKeyEvent* e) { return onBodyKeyPressed(e); }));
}

htmledit::Body MailDocumentWindow::currentBody() const
{
    return {bodyText(), bodySelectionStart(), bodySelectionLength()};
}

void MailDocumentWindow::showBody(const htmledit::Body& body)
{
    // Only the changed stretch is replaced, through the cursor: the edit is one step of the
    // box's undo history and the rest of the text keeps its place on screen.
    const QString before = m_bodyEdit->toPlainText();
    const QString after = bodytext::toEditor(body.text);
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // Never cut a character that takes two code units in half.
    if (prefix > 0 && before[prefix - 1].isHighSurrogate())
        --prefix;
    if (suffix > 0 && before[before.size() - suffix].isLowSurrogate())
        --suffix;
    if (before != after) {
        QTextCursor c(m_bodyEdit->document());
        c.beginEditBlock();
        c.setPosition(int(prefix));
        c.setPosition(int(before.size() - suffix), QTextCursor::KeepAnchor);
        c.insertText(after.mid(prefix, after.size() - prefix - suffix));
        c.endEditBlock();
    }
    setBodySelection(body.start, body.length);
}

bool MailDocumentWindow::onBodyKeyPressed(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        // The box keeps the focus: Tab types a tab.
        showBody(htmledit::insertText(currentBody(), QStringLiteral("\t")));
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier && m_document->isHtml()) {
        showBody(htmledit::pressEnter(currentBody(), true, m_openTags, m_listStyleCount));
        m_bodyEdit->ensureCursorVisible();
        return true;
    }
    return false;
}

void MailDocumentWindow::applyToolbarCommand(const QString& strKeyButton)
{
    const QString& key = strKeyButton;
    if (htmledit::isTagCommand(key)) {
        showBody(htmledit::applyTagCommand(currentBody(), key, m_openTags, m_listStyleCount));
    } else if (key == QLatin1String("cmdDisc")) {
        chooseListStyle(htmledit::Disc);
    } else if (key == QLatin1String("cmdCircle")) {
        chooseListStyle(htmledit::Circle);
    } else if (key == QLatin1String("cmdSquare")) {
        chooseListStyle(htmledit::Square);
    } else if (key == QLatin1String("cmdImg")) {
        insertPicture();
    } else if (key == QLatin1String("cmdLinkUrl")) {
        insertLink(true);
    } else if (key == QLatin1String("cmdInsertSign")) {
        if (m_main)
            m_main->appendSignature(appSettings().m_defaultSign);
    } else if (key == QLatin1String("cmdBodyColor")) {
        if (const auto color = pickColor(this, kPickerCaption))
            showBody(htmledit::applyBodyColor(currentBody(), color->code));
    } else if (key == QLatin1String("cmdFontColor")) {
        if (const auto color = pickColor(this, kPickerCaption))
            showBody(htmledit::applyFontColor(currentBody(), color->code, m_openTags));
    }
}

void MailDocumentWindow::chooseListStyle(int style)
{
    m_listStyleCount = qint16(style);
    reg::nStyleList.write(QString::number(style));
    if (auto* styles = findChild<QMenu*>(QStringLiteral("mnuListStyle"))) {
        const QList<QAction*> entries = styles->actions();
        QStringList captions;
        for (QAction* entry : entries)
            captions << entry->text();
        const QStringList marked = htmledit::markDefaultListStyle(captions, style);
        for (int i = 0; i < entries.size(); ++i)
            entries[i]->setText(marked[i]);
    }
}

void MailDocumentWindow::insertLink(bool isHypertext)
{
    const htmledit::Body body = currentBody();
    const auto answer =
        Prompter::instance().input(loadText(isHypertext ? 284 : 286), loadText(isHypertext ? 285 : 287),
                                   htmledit::proposedLinkAnswer(body, isHypertext));
    if (!answer || answer->isEmpty())
        return;
    showBody(htmledit::insertLink(body, isHypertext, *answer, loadText(373)));
    refreshPreview();
}

void MailDocumentWindow::insertPicture()
{
    if (appSettings().m_askForPicture && m_main)
        m_main->showInformationBox(QStringLiteral("isMsgForPic"),
                                   loadText(279) + "\n" + loadText(280) + "\n\n" + loadText(281));
    // Pictures made for a mailing are usually kept beside its working copies.
    const QString folder = QDir(tempHtmFolder()).exists() ? tempHtmFolder() + "/" : QDir::homePath();
    const QString path = Prompter::instance().openFileName(text::withoutAccessKey(loadText(168)), folder,
                                                           loadText(283) + " (*.jpg *.gif *.bmp *.ico);;" +
                                                               loadText(253) + "(*.*) (*)");
    if (path.isEmpty())
        return;
    showBody(htmledit::insertPicture(currentBody(), path));
    refreshPreview();
}

} // namespace lw
