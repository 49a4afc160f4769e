/*
 * Builds and runs the editing window of one mailing or one signature, with header boxes, body
 * source, web preview, data source panel and tag list. The creator names a file or signature slot
 * before the first show; that show runs load, which reserves a working copy on disk and fills the
 * controls. After that, typing travels through Qt signals into the document object, and the
 * document's own change signals travel back to the controls, with m_showing breaking the circle.
 * Each body change also rewrites the working copy that the web view displays. Closing passes
 * through confirmClose, which asks its questions first and cleans up only when nothing can cancel
 * any more.
 */
#include "document/MailDocumentWindow.h"

#include "common/NamedWidget.h"
#include "common/Numbers.h"
#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/TextFile.h"
#include "common/TextLoader.h"
#include "document/BodyText.h"
#include "document/EmlPreview.h"
#include "document/HtmlEditing.h"
#include "document/LoadedDataSource.h"
#include "document/MailDocument.h"
#include "document/MailDocumentData.h"
#include "document/MailDocumentReader.h"
#include "document/MailTemplate.h"
#include "document/WorkingCopy.h"
#include "htmltools/LinkStyleEditor.h"
#include "htmltools/TableEditorWindow.h"
#include "recipients/ConditionForms.h"
#include "recipients/DataSourceCatalog.h"
#include "recipients/ConditionEditor.h"
#include "recipients/DataSourceDialog.h"
#include "recipients/RecipientsDatabaseTest.h"
#include "sending/SendingWindow.h"
#include "sending/MailingHandOff.h"
#include "sending/SendSchedule.h"
#include "sending/SendingClock.h"
#include "sending/SendingTimer.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "settings/TagListLoader.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace lw {
namespace {

using text::loadText;

// Formatting toolbar of an HTML body, in button order; nullptr is a separator.
const char* const kHtmlToolbarKeys[] = {
    "cmdBold",      "cmdItalic",    "cmdUnderlign", nullptr,  "cmdLeft",  "cmdCenter",
    "cmdRight",     nullptr,        "cmdList",      "cmdSpace", nullptr,  "cmdFontColor",
    "cmdBodyColor", nullptr,        "cmdImg",       "cmdLinkUrl", "cmdInsertSign",
};

// Emits the plain-text box's mouse-up, where the plain-text warning is shown: a change made
// from code must not show it.
class MouseUpFilter : public QObject
{
public:
    MouseUpFilter(QObject* parent, std::function<void()> onMouseUp)
        : QObject(parent)
        , m_onMouseUp(std::move(onMouseUp))
    {
    }

protected:
    // The filter sees the release before the check box does, so at this moment the box still has
    // its old state. The callback is therefore queued and runs once the box has handled the click.
    // Ticking by keyboard sends no mouse release and does not come through here.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            QMetaObject::invokeMethod(this, [this] { m_onMouseUp(); }, Qt::QueuedConnection);
        // The base class returns false, which lets the release go on to the check box; returning
        // true would swallow the click and the box would not toggle.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onMouseUp;
};

// Cuts one trailing note off a box's text, and leaves the text alone when there is no note or it
// does not end with it. With a note of " <Merge>" (8 characters), "Ann <Merge>" (11 characters)
// gives its first 3, "Ann".
QString withoutNote(const QString& text, const QString& note)
{
    if (!note.isEmpty() && text.endsWith(note))
        return text.left(text.size() - note.size());
    return text;
}

} // namespace

// The document and the controls have to exist before the connections are made, because both ends
// are used here. The document is a child of the window and dies with it.
MailDocumentWindow::MailDocumentWindow(MainWindow* mainWindow, QWidget* parent)
    : QWidget(parent)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmMail"));
    // An accepted close deletes the window, so a pointer to it must not be kept past that point.
    setAttribute(Qt::WA_DeleteOnClose);
    m_document = new MailDocument(this);
    buildControls();
    connect(m_document, &MailDocument::modifiedChanged, this, &MailDocumentWindow::setModifiedMark);
    // The m_showing test keeps a document signal from redrawing the panel while the controls are
    // being filled from that same document.
    connect(m_document, &MailDocument::dataSourceChanged, this, [this] {
        if (!m_showing)
            showDataSource();
    });
    connect(m_document, &MailDocument::conditionChanged, this, [this] {
        if (!m_showing)
            showConditionMark();
    });
    connect(m_document, &MailDocument::mergeFieldsChanged, this, &MailDocumentWindow::showMergeFields);
    connect(m_document, &MailDocument::attachmentsChanged, this, &MailDocumentWindow::showAttachments);
    connect(m_document, &MailDocument::scheduleChanged, this, &MailDocumentWindow::showScheduleEnded);
    // What the user types goes into the document as it is typed.
    connect(m_fromNameEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_showing)
            m_document->setFromName(fromNameText());
    });
    connect(m_fromMailEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_showing)
            m_document->setFromMail(fromMailText());
    });
    connect(m_subjectEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_showing)
            m_document->setSubject(text);
    });
    // The signature name goes straight to the document without the m_showing test, so setting the
    // box from code writes the name as well.
    connect(m_signNameEdit, &QLineEdit::textChanged, m_document, &MailDocument::setSignatureName);
}

void MailDocumentWindow::setFileToOpen(const QString& path, const QString& title)
{
    m_document->setFile(path, title);
}

// A signature is HTML whatever the creator chose. An empty path means a new signature: no file is
// set and m_editsExistingSignature stays false.
void MailDocumentWindow::setSignature(int slot, const QString& path, const QString& name)
{
    m_document->setSignature(slot, name);
    m_document->setHtml(true);
    if (!path.isEmpty()) {
        m_editsExistingSignature = true;
        m_document->setFile(path, name);
    }
    // This fires textChanged, which passes the same name to the document once more, so box and
    // document agree from the start.
    m_signNameEdit->setText(name);
}

MailDocumentWindow::~MailDocumentWindow()
{
    // A window destroyed without its close questions (program end) still gives its name back.
    workingcopy::release(m_workingCopyPath);
}

// Creates the controls, lays them out and connects them; texts come later from loadLanguage. The
// object names are more than labels: retranslateUi and the findChild calls look controls up by
// them, and a toolbar action's name is also the command it runs. Renaming one here means renaming
// it there too.
void MailDocumentWindow::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);

    // Header: sender, subject, priority, boxes, attachments, schedule.
    m_headerFrame = named(new QFrame(this), "frHeader");
    m_headerFrame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(m_headerFrame);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    m_fromNameEdit = named(new QLineEdit(m_headerFrame), "txtFromName");
    m_fromMailEdit = named(new QLineEdit(m_headerFrame), "txtFromMail");
    m_subjectEdit = named(new QLineEdit(m_headerFrame), "txtSubject");
    m_priorityCombo = named(new QComboBox(m_headerFrame), "cmbPriority");
    m_priorityIcon = named(new QLabel(m_headerFrame), "imgPriority");
    m_priorityIcon->setFixedSize(18, 18);
    m_receiptCheck = named(new QCheckBox(m_headerFrame), "chkReceipt");
    m_plainTextCheck = named(new QCheckBox(m_headerFrame), "chkIsNotHtml");
    m_scheduleCheck = named(new QCheckBox(m_headerFrame), "chkSendAutomatic");
    m_scheduleEdit = named(new QDateTimeEdit(QDateTime::currentDateTime(), m_headerFrame), "dtDateTime");
    m_scheduleEdit->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    m_scheduleEdit->hide(); // shown while a send is programmed
    m_attachmentList = named(new QTreeWidget(m_headerFrame), "lstAttachment");
    m_attachmentList->setColumnCount(4);
    m_attachmentList->setHeaderHidden(true);
    m_attachmentList->setRootIsDecorated(false);
    m_attachmentList->setMaximumHeight(56);
    // The list shows file names; path and marks stay in the rows for the program's own use.
    for (int column = 1; column < 4; ++column)
        m_attachmentList->setColumnHidden(column, true);
    m_attachmentList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attachmentList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_chooseAttachmentButton = named(new QPushButton(QStringLiteral("…"), m_headerFrame), "cmdSelAttachment");
    connect(m_chooseAttachmentButton, &QPushButton::clicked, this, [this] { chooseAttachment(); });
    connect(m_attachmentList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { onAttachmentListPressed(at); });
    m_attachmentList->installEventFilter(this);
    m_chooseAttachmentButton->setIcon(style()->standardIcon(QStyle::SP_FileIcon));

    grid->addWidget(named(new QLabel(m_headerFrame), "lblFrom"), 0, 0);
    grid->addWidget(m_fromNameEdit, 0, 1);
    grid->addWidget(named(new QLabel(m_headerFrame), "lblPriority"), 0, 2);
    auto* priorityRow = new QHBoxLayout;
    priorityRow->addWidget(m_priorityCombo);
    priorityRow->addWidget(m_priorityIcon);
    priorityRow->addStretch();
    grid->addLayout(priorityRow, 0, 3);
    grid->addWidget(named(new QLabel(m_headerFrame), "lblFromMail"), 1, 0);
    grid->addWidget(m_fromMailEdit, 1, 1);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_receiptCheck);
    boxes->addWidget(m_plainTextCheck);
    boxes->addStretch();
    grid->addLayout(boxes, 1, 2, 1, 2);
    grid->addWidget(named(new QLabel(m_headerFrame), "lblSubject"), 2, 0);
    grid->addWidget(m_subjectEdit, 2, 1);
    auto* schedule = new QHBoxLayout;
    schedule->addWidget(m_scheduleCheck);
    schedule->addWidget(m_scheduleEdit);
    schedule->addStretch();
    grid->addLayout(schedule, 2, 2, 1, 2);
    grid->addWidget(named(new QLabel(m_headerFrame), "lblAttachment"), 3, 0, Qt::AlignTop);
    grid->addWidget(m_attachmentList, 3, 1, 1, 2);
    grid->addWidget(m_chooseAttachmentButton, 3, 3, Qt::AlignTop | Qt::AlignLeft);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    root->addWidget(m_headerFrame);

    // Signature mode shows the signature's name instead of the header.
    auto* signRow = new QHBoxLayout;
    m_signLabel = named(new QLabel(this), "lblSign");
    m_signNameLabel = named(new QLabel(this), "lblSignName");
    m_signNameEdit = named(new QLineEdit(this), "txtSignName");
    signRow->addWidget(m_signLabel);
    signRow->addWidget(m_signNameLabel);
    signRow->addWidget(m_signNameEdit, 1);
    m_signLabel->hide();
    m_signNameLabel->hide();
    m_signNameEdit->hide();
    root->addLayout(signRow);

    auto* body = new QHBoxLayout;
    body->setSpacing(6);

    // Left: the preview with its formatting row above the source.
    auto* left = named(new QSplitter(Qt::Vertical, this), "splitBody");
    m_previewFrame = named(new QFrame(left), "frViewWeb");
    auto* webLayout = new QVBoxLayout(m_previewFrame);
    webLayout->setContentsMargins(0, 0, 0, 0);
    webLayout->setSpacing(2);
    auto* formatRow = new QHBoxLayout;
    m_headingCombo = named(new QComboBox(m_previewFrame), "cmbTitle");
    m_fontCombo = named(new QComboBox(m_previewFrame), "cmbFont");
    m_sizeCombo = named(new QComboBox(m_previewFrame), "cmbSize");
    m_htmlToolBar = named(new QToolBar(m_previewFrame), "tbHTML");
    m_htmlToolBar->setIconSize(QSize(16, 16));
    m_htmlToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each key serves as the action's first text, its object name and the command handed to
    // applyToolbarCommand. The lambda copies it, since it runs long after the loop variable is
    // gone.
    for (const char* key : kHtmlToolbarKeys) {
        if (!key) {
            m_htmlToolBar->addSeparator();
            continue;
        }
        const QString k = QString::fromLatin1(key);
        QAction* action = m_htmlToolBar->addAction(k);
        action->setObjectName(k);
        connect(action, &QAction::triggered, this, [this, k] {
            applyToolbarCommand(k);
            // Besides showing the result, this puts the keyboard focus back into the source box
            // after the toolbar click.
            refreshPreview();
        });
        if (k == QLatin1String("cmdList")) {
            auto* styles = named(new QMenu(this), "mnuListStyle");
            // loadListStyle finds the default style by position in this menu and keeps its own
            // list in the same order, so disc, circle, square must not be reordered in one place
            // only.
            for (const char* entry : {"cmdDisc", "cmdCircle", "cmdSquare"}) {
                const QString ek = QString::fromLatin1(entry);
                QAction* e = styles->addAction(ek);
                e->setObjectName(ek);
                connect(e, &QAction::triggered, this, [this, ek] {
                    applyToolbarCommand(ek);
                    refreshPreview();
                });
            }
            action->setMenu(styles);
            m_listStyleButton = qobject_cast<QToolButton*>(m_htmlToolBar->widgetForAction(action));
            // MenuButtonPopup splits the button: its face runs cmdList itself, and only the arrow
            // beside it opens the three styles.
            if (m_listStyleButton)
                m_listStyleButton->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    formatRow->addWidget(m_headingCombo);
    formatRow->addWidget(m_fontCombo);
    formatRow->addWidget(m_sizeCombo);
    formatRow->addWidget(m_htmlToolBar, 1);
    webLayout->addLayout(formatRow);
    m_preview = named(new QWebEngineView(m_previewFrame), "wbViewHTML");
    m_preview->setMinimumHeight(120);
    // A refresh of the preview must never pull the caret out of the box being typed in.
    m_preview->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    m_preview->setFocusPolicy(Qt::NoFocus);
    webLayout->addWidget(m_preview, 1);

    m_sourceFrame = named(new QFrame(left), "frViewSource");
    auto* sourceLayout = new QVBoxLayout(m_sourceFrame);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyEdit = named(new QPlainTextEdit(m_sourceFrame), "txtMailBody");
    m_bodyEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_bodyEdit->setFont(mono);
    sourceLayout->addWidget(m_bodyEdit);
    left->addWidget(m_previewFrame);
    left->addWidget(m_sourceFrame);
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 1);
    body->addWidget(left, 1);

    // Right: the data source with its field list, and the tag library under it.
    auto* right = new QVBoxLayout;
    m_databaseFrame = named(new QFrame(this), "frDatabase");
    m_databaseFrame->setFrameShape(QFrame::StyledPanel);
    m_databaseFrame->setFixedWidth(230);
    auto* db = new QVBoxLayout(m_databaseFrame);
    db->setContentsMargins(6, 4, 6, 6);
    m_databaseToolBar = named(new QToolBar(m_databaseFrame), "tbDatabase");
    m_databaseToolBar->setIconSize(QSize(16, 16));
    // A null key stands for a separator; the icon in such a row is a filler that the loop does not
    // use.
    const QList<QPair<const char*, QStyle::StandardPixmap>> dbButtons = {
        {"cmdSelDatabase", QStyle::SP_DirOpenIcon},
        {nullptr, QStyle::SP_CustomBase},
        {"cmdEditCondition", QStyle::SP_FileDialogDetailedView},
        {nullptr, QStyle::SP_CustomBase},
        {"cmdTestCondition", QStyle::SP_DialogApplyButton},
    };
    for (const auto& [key, icon] : dbButtons) {
        if (!key) {
            m_databaseToolBar->addSeparator();
            continue;
        }
        QAction* a = m_databaseToolBar->addAction(style()->standardIcon(icon), QString::fromLatin1(key));
        a->setObjectName(QString::fromLatin1(key));
    }
    if (auto* select = m_databaseToolBar->findChild<QAction*>(QStringLiteral("cmdSelDatabase")))
        connect(select, &QAction::triggered, this, [this] {
            // The dialog works on the document, not on this window's controls; the panel is
            // redrawn through dataSourceChanged. Without a main window, the top-level window
            // around this widget takes its place.
            DataSourceDialog::showFor(m_document, m_main ? static_cast<QWidget*>(m_main) : window());
        });
    if (auto* condition = m_databaseToolBar->findChild<QAction*>(QStringLiteral("cmdEditCondition")))
        connect(condition, &QAction::triggered, this, [this] {
            // A condition needs a data source to apply to, so without one the button does nothing.
            if (!m_document->dataSource().isEmpty())
                ConditionEditor::showFor(m_document, m_main ? static_cast<QWidget*>(m_main) : window());
        });
    if (auto* test = m_databaseToolBar->findChild<QAction*>(QStringLiteral("cmdTestCondition")))
        connect(test, &QAction::triggered, this, [this] {
            const MailDocument::DataSource source = m_document->dataSource();
            if (source.isEmpty())
                return;
            // The wait cursor covers only the translation of the stored condition into SQL. Qt
            // stacks override cursors, so this one needs exactly one restore, done before
            // checkRecipientsQuery runs.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const SqlCondition condition = condition::sqlFromStoredCondition(m_document->condition().stored);
            QApplication::restoreOverrideCursor();
            checkRecipientsQuery(true, source.databasePath, source.table, source.emailField, condition);
        });
    db->addWidget(m_databaseToolBar);
    m_dataSourceLabel = named(new QLabel(m_databaseFrame), "lblDataSource");
    m_dataSourceLabel->setWordWrap(true);
    m_conditionLabel = named(new QLabel(m_databaseFrame), "lblIsCondition");
    m_conditionLabel->hide();
    m_selectedFieldsLabel = named(new QLabel(m_databaseFrame), "lblFieldsSel");
    m_fieldList = named(new QListWidget(m_databaseFrame), "lstFields");
    m_fieldList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_fieldList, &QListWidget::itemDoubleClicked, this, [this] { insertFieldAtCaret(); });
    connect(m_fieldList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is for the field under the mouse, which becomes the selected one, so what
        // the user sees chosen is what goes in. Beside the fields there is nothing to act on.
        QListWidgetItem* field = m_fieldList->itemAt(at);
        if (!m_main || !field)
            return;
        m_fieldList->setCurrentItem(field);
        m_main->mergingTextMenu()->popup(m_fieldList->viewport()->mapToGlobal(at));
    });
    db->addWidget(m_dataSourceLabel);
    db->addWidget(m_conditionLabel);
    db->addWidget(m_selectedFieldsLabel);
    db->addWidget(m_fieldList, 1);
    right->addWidget(m_databaseFrame, 1);

    m_tagFrame = named(new QGroupBox(this), "frTag");
    m_tagFrame->setFixedWidth(230);
    auto* tags = new QVBoxLayout(m_tagFrame);
    m_tagList = named(new QTreeWidget(m_tagFrame), "lstTag");
    m_tagList->setColumnCount(2);
    m_tagList->setRootIsDecorated(false);
    m_tagLibraryButton = named(new QPushButton(m_tagFrame), "cmdTagLibrary");
    tags->addWidget(m_tagList, 1);
    tags->addWidget(m_tagLibraryButton);
    // Puts the first column of the double-clicked tag over the body's selection, or at the caret
    // when nothing is selected.
    connect(m_tagList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (QTreeWidgetItem* item = m_tagList->currentItem())
            replaceBodySelection(item->text(0));
    });
    connect(m_tagLibraryButton, &QPushButton::clicked, this, [this] {
        if (m_main)
            m_main->showOptions(1);
    });
    right->addWidget(m_tagFrame, 1);
    body->addLayout(right);
    root->addLayout(body, 1);

    // toggled fires for changes made by code as well as by the user, so this handler only switches
    // the appearance. The warning hangs on the mouse release instead, through the filter on the
    // next line.
    connect(m_plainTextCheck, &QCheckBox::toggled, this, [this] { onPlainTextToggled(); });
    m_plainTextCheck->installEventFilter(new MouseUpFilter(this, [this] { onPlainTextReleased(); }));
    connect(m_receiptCheck, &QCheckBox::toggled, this, [this] { onReceiptToggled(); });
    connect(m_priorityCombo, &QComboBox::currentIndexChanged, this, [this] { onPriorityChosen(); });
    // Every route that changes the body, typing, setBodyText or a cursor edit, ends in this one
    // handler, which keeps preview and document up to date.
    connect(m_bodyEdit, &QPlainTextEdit::textChanged, this, [this] { onBodyChanged(); });
    connect(m_scheduleCheck, &QCheckBox::toggled, this, [this] { onScheduleToggled(); });
    connect(m_scheduleEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { onScheduleTimeChanged(); });
    m_scheduleTimer = SendingClock::instance().createTimer(this);
    connect(m_scheduleTimer, &SendingTimer::timeout, this, [this] { onScheduleTimeout(); });
    buildEditor();
}

// Pairs the object names given in buildControls with text numbers, and says where the text goes:
// caption, tool tip or column heading. One name may appear several times, as lstTag does for its
// two headings and its tool tip. The list style entries get their plain text back here, which is
// why loadListStyle has to run afterwards.
void MailDocumentWindow::retranslateUi()
{
    using T = TextBinding::Target;
    applyTexts(this, {
        {"lblFrom", 140},
        {"lblFromMail", 141},
        {"lblAttachment", 142},
        {"lblPriority", 145},
        {"lblFieldsSel", 173},
        {"lblSubject", 177},
        {"lblSign", 178},
        {"lblSignName", 179},
        {"frTag", 175},
        {"lblIsCondition", 384},
        {"cmdSelDatabase", 381, T::ToolTip},
        {"cmdEditCondition", 382, T::ToolTip},
        {"cmdTestCondition", 383, T::ToolTip},
        {"cmdTagLibrary", 130, T::Text, true},
        {"cmdSelAttachment", 171, T::ToolTip},
        {"chkSendAutomatic", 143},
        {"chkIsNotHtml", 149},
        {"chkReceipt", 310},
        {"lstTag", 234, T::Column, false, 0},
        {"lstTag", 235, T::Column, false, 1},
        {"lstFields", 174, T::ToolTip},
        {"lstTag", 176, T::ToolTip},
        {"cmdDisc", 163},
        {"cmdCircle", 164},
        {"cmdSquare", 165},
        {"cmbTitle", 150, T::ToolTip},
        {"cmbFont", 154, T::ToolTip},
        {"cmbSize", 155, T::ToolTip},
        {"cmdBold", 156, T::ToolTip},
        {"cmdItalic", 157, T::ToolTip},
        {"cmdUnderlign", 158, T::ToolTip},
        {"cmdLeft", 159, T::ToolTip},
        {"cmdCenter", 160, T::ToolTip},
        {"cmdRight", 161, T::ToolTip},
        {"cmdList", 162, T::ToolTip},
        {"cmdSpace", 181, T::ToolTip},
        {"cmdFontColor", 166, T::ToolTip},
        {"cmdBodyColor", 167, T::ToolTip},
        {"cmdImg", 168, T::ToolTip},
        {"cmdLinkUrl", 169, T::ToolTip},
        {"cmdInsertSign", 170, T::ToolTip},
    });
}

// Language 0 gives the letters G and S, any other value B and U. The table in retranslateUi holds
// only tool tips for these two actions, so their captions are set here.
void MailDocumentWindow::loadLanguage()
{
    retranslateUi();
    // The bold and underline buttons show the letter of the language in force.
    const bool english = appSettings().m_language != 0;
    if (QAction* bold = m_htmlToolBar->findChild<QAction*>(QStringLiteral("cmdBold")))
        bold->setText(english ? QStringLiteral("B") : QStringLiteral("G"));
    if (QAction* underline = m_htmlToolBar->findChild<QAction*>(QStringLiteral("cmdUnderlign")))
        underline->setText(english ? QStringLiteral("U") : QStringLiteral("S"));
}

// Fills the lists and picks the starting entries: the middle priority, Times New Roman, the first
// heading entry and size 9. It also empties the body, so it has to run before any content is put
// in.
void MailDocumentWindow::initFormatLists()
{
    m_priorityCombo->clear();
    m_priorityCombo->addItems({loadText(146), loadText(147), loadText(148)});
    // The priority handler is already connected: outside m_showing, filling the empty list selects
    // entry 0 and stores priority 0, then this line selects entry 1 and stores priority 1. The
    // document therefore ends on the same value as the list.
    m_priorityCombo->setCurrentIndex(1);
    m_fontCombo->clear();
    m_fontCombo->addItems({QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("Verdana")});
    m_fontCombo->setCurrentIndex(1);
    m_headingCombo->clear();
    // Text 147 is shared with the middle priority entry, so rewording it changes both lists.
    m_headingCombo->addItems({loadText(147), loadText(151), loadText(152), loadText(153)});
    m_headingCombo->setCurrentIndex(0);
    m_sizeCombo->clear();
    m_sizeCombo->addItems({"8", "9", "10", "11", "12", "13", "14"});
    m_sizeCombo->setCurrentIndex(1);
    // While load runs, the working copy has no path yet, so a refresh caused by this writes no
    // file.
    setBodyText(QString());
    onPriorityChosen();
}

void MailDocumentWindow::loadTagLibrary()
{
    // A library that cannot be read leaves the list empty; the options window reports why.
    lw::loadTagLibrary(this);
}

// Reads the default list style and marks its menu entry. It appends to the entry's present text,
// so it must come after the texts are loaded, and a second run without reloading them would add
// the mark twice.
void MailDocumentWindow::loadListStyle()
{
    const auto style = toInt16(leadingNumber(reg::nStyleList.read()));
    // With no usable number the style is 1. The value counts from 1: 2 marks entries[1], the
    // circle.
    m_listStyleCount = style.value_or(1);
    if (QMenu* styles = findChild<QMenu*>(QStringLiteral("mnuListStyle"))) {
        const QList<QAction*> entries = styles->actions();
        // The range test protects the index into the three entries; a stored 5 is kept in the
        // member but marks nothing.
        if (m_listStyleCount >= 1 && m_listStyleCount <= 3)
            entries[m_listStyleCount - 1]->setText(entries[m_listStyleCount - 1]->text() + " (Default)");
    }
    m_listStyles = {QStringLiteral("disc"), QStringLiteral("circle"), QStringLiteral("square")};
}

// Fills the window once, in a fixed order: read the file, load texts and lists, reserve the
// working copy, put in the content, apply integration mode, then clear the modified mark. Returns
// false only when the file to open could not be read.
bool MailDocumentWindow::load()
{
    if (m_loaded)
        return true;
    // Set before the work starts, so a further show event, even one arriving while the message
    // below is open, does not begin a second load.
    m_loaded = true;
    SettingsRecord& s = appSettings();

    // The file first: nothing opens under the name of a file that cannot be read or is no text.
    std::optional<QString> fileText;
    if (s.m_openFile) {
        // The flag lives in the shared settings and is good for one window. It is cleared before
        // the read, so a failure does not leave it standing for the next window.
        s.m_openFile = false;
        QString error;
        fileText = readDocumentFile(m_document->filePath(), &error);
        if (!fileText) {
            Prompter::tell(error, Prompter::Icon::Exclamation);
            // Leaving here needs no tidying up: no working copy is reserved and the wait cursor is
            // not yet set.
            return false;
        }
    }
    // Matched by the restore at the end of the method. A return added between the two would have
    // to restore the cursor itself.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    loadLanguage();
    // A signature has no sender, subject, recipients or schedule, so the header and the data
    // source panel give way to the row with its name.
    if (m_document->isSignature()) {
        m_headerFrame->hide();
        m_databaseFrame->hide();
        m_signLabel->show();
        m_signNameLabel->show();
        m_signNameEdit->show();
    }
    initFormatLists();
    loadTagLibrary();
    loadListStyle();

    QDir().mkpath(tempHtmFolder());
    m_workingCopyPath = workingcopy::reserve(tempHtmFolder(), QDate::currentDate());
    if (m_workingCopyPath.isEmpty()) {
        // Every name of the day is taken by a non-empty file: fall back to a name that is not.
        m_workingCopyPath = workingcopy::reserve(tempHtmFolder() + "/" +
                                                     QString::number(QDateTime::currentMSecsSinceEpoch()),
                                                 QDate::currentDate());
        QDir().mkpath(folderOf(m_workingCopyPath));
    }
    // A new document goes by the name of its working copy; an opened file replaces this with its
    // title further down.
    setCaption(fileNameOf(m_workingCopyPath));

    if (fileText) {
        QString t = *fileText;
        // A signature's text is all body. A mailing's text goes through readHeader first, and what
        // that returns becomes the body.
        if (!m_document->isSignature())
            t = readHeader(t);
        // The extra line end goes only into the file on disk, as in refreshPreview; the editor
        // gets the text without it.
        writeTextFile(m_workingCopyPath, t + "\r\n");
        setBodyText(t);
        setCaption(m_document->title());
    } else if (m_document->isHtml()) {
        writeTextFile(m_workingCopyPath, newHtmlWorkingCopyStub());
        // Without this flag the text change would call refreshPreview and overwrite the stub just
        // written. The document still receives the template, because onBodyChanged stores the body
        // either way.
        m_settingBody = true; // the stub stays until the first refresh
        setBodyText(newHtmlDocumentTemplate());
        m_settingBody = false;
        m_fromMailEdit->setText(s.m_fromMail);
        m_fromNameEdit->setText(s.m_fromName);
    } else {
        m_fromMailEdit->setText(s.m_fromMail);
        m_fromNameEdit->setText(s.m_fromName);
    }

    // This comes after the sender boxes are filled, since it appends a note to what they hold;
    // setting their text later would wipe the note out.
    if (s.m_integration)
        applyIntegrationMode();
    // Filling the boxes runs through the same handlers as typing, so the mark is cleared last.
    // Otherwise an untouched window could ask to be saved on closing.
    m_document->setModified(false);
    // Gives the view its address once; refreshPreview afterwards only reloads it.
    m_preview->load(QUrl::fromLocalFile(m_workingCopyPath));
    QApplication::restoreOverrideCursor();
    return true;
}

// Hides the window's own data source and schedule controls and takes the merge fields from the
// settings. It must run only once per window: a second run would add a second note to the sender
// boxes, and withoutNote takes off just one.
void MailDocumentWindow::applyIntegrationMode()
{
    m_databaseToolBar->hide();
    m_dataSourceLabel->hide();
    m_conditionLabel->hide();
    // The note must be stored before the boxes change: setText fires textChanged at once, and
    // fromNameText and fromMailText need the note to strip it before the document gets the sender.
    m_integrationNote = " <" + loadText(453) + ">";
    for (QLineEdit* box : {m_fromNameEdit, m_fromMailEdit}) {
        box->setEnabled(false);
        box->setText(box->text() + m_integrationNote);
        QPalette p = box->palette();
        // The boxes are disabled, so their background takes the button colour to look that way.
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        box->setPalette(p);
    }
    m_scheduleCheck->hide();
    m_receiptCheck->hide();
    if (m_main)
        m_main->applyIntegrationMode();
    m_selectedFieldsLabel->show();
    m_fieldList->show();
    m_document->setMergeFields(appSettings().m_integrationFields);
}

QString MailDocumentWindow::fromNameText() const
{
    return withoutNote(m_fromNameEdit->text(), m_integrationNote);
}

QString MailDocumentWindow::fromMailText() const
{
    return withoutNote(m_fromMailEdit->text(), m_integrationNote);
}

// m_caption holds the plain name, while the window title carries the placeholder too. For "Letter"
// the title is "Letter[*]", which Qt shows as "Letter*" once the window is marked modified.
void MailDocumentWindow::setCaption(const QString& caption)
{
    m_caption = caption;
    // "[*]" is where the unsaved mark shows.
    setWindowTitle(caption + QStringLiteral("[*]"));
    // The parent gets the same title with the placeholder, because setModifiedMark marks it too
    // and Qt has no place to show the mark without it.
    if (parentWidget())
        parentWidget()->setWindowTitle(windowTitle());
    emit captionChanged(caption);
}

void MailDocumentWindow::setModifiedMark(bool modified)
{
    setWindowModified(modified);
    // The frame around the document shows the mark in its title.
    if (QWidget* frame = parentWidget())
        frame->setWindowModified(modified);
}

void MailDocumentWindow::setStatusPanel(int panel, const QString& text)
{
    if (m_main)
        m_main->setStatusPanelText(panel, text);
}

// The status panel, toolbar and presentation menu sit in the main window, so they are set again
// for this document on each activation.
void MailDocumentWindow::onActivated()
{
    setStatusPanel(1, m_caption);
    if (m_main)
        m_main->showMainToolbar();
    applyAppearance(m_document->isHtml());
}

// The one route for switching between HTML and plain text: it brings the check box, the document's
// format, the main menu and the visible controls into line. The body text itself is not converted.
void MailDocumentWindow::applyAppearance(bool isHtml)
{
    {
        // Without the blocker, setChecked would fire toggled and onPlainTextToggled would call
        // this method again. The inner braces end the block right after the tick is set.
        const QSignalBlocker block(m_plainTextCheck);
        m_plainTextCheck->setChecked(!isHtml);
    }
    m_document->setHtml(isHtml);
    if (m_main)
        m_main->setPresentationMenuVisible(isHtml);
    m_previewFrame->setVisible(isHtml);
    m_tagFrame->setVisible(isHtml);
    m_headingCombo->setVisible(isHtml);
    m_fontCombo->setVisible(isHtml);
    m_sizeCombo->setVisible(isHtml);
    m_htmlToolBar->setVisible(isHtml);
    // Only the name column is visible and the horizontal scroll bar is off, so it takes the full
    // width, but at least 40: a viewport of 300 gives 300, one of 10 gives 40.
    m_attachmentList->setColumnWidth(0, qMax(40, m_attachmentList->viewport()->width()));
    m_tagList->setColumnWidth(0, 60);
}

// The box means plain text and applyAppearance asks for HTML, hence the negation.
void MailDocumentWindow::onPlainTextToggled()
{
    applyAppearance(!m_plainTextCheck->isChecked());
}

// Runs after the click has taken effect, so the box shows its new state: ticking it can bring up
// the information box, unticking it does not. The m_askForFormat setting turns the message off.
void MailDocumentWindow::onPlainTextReleased()
{
    if (!m_plainTextCheck->isChecked() || !appSettings().m_askForFormat)
        return;
    if (m_main)
        m_main->showInformationBox(QStringLiteral("isMsgForFormat"), loadText(271));
}

void MailDocumentWindow::onReceiptToggled()
{
    if (!m_showing)
        m_document->setReceiptRequested(m_receiptCheck->isChecked());
}

// Stores the chosen priority and shows its icon. The index is -1 while the list is being cleared,
// so only 0 to 2 reach the cast to the document's type. The icon follows even while m_showing is
// set: a warning sign for 0, a down arrow for 2, none otherwise.
void MailDocumentWindow::onPriorityChosen()
{
    const int index = m_priorityCombo->currentIndex();
    if (!m_showing && index >= 0 && index <= 2)
        m_document->setPriority(MailDocument::Priority(index));
    switch (m_priorityCombo->currentIndex()) {
    case 0:
        m_priorityIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
        m_priorityIcon->setToolTip(loadText(145) + "\r\n" + loadText(146));
        m_priorityIcon->show();
        break;
    case 2:
        m_priorityIcon->setPixmap(style()->standardIcon(QStyle::SP_ArrowDown).pixmap(16, 16));
        m_priorityIcon->setToolTip(loadText(145) + "\r\n" + loadText(148));
        m_priorityIcon->show();
        break;
    default:
        m_priorityIcon->hide();
        break;
    }
}

// m_settingBody holds back only the file and the preview; the document gets the body in both
// cases.
void MailDocumentWindow::onBodyChanged()
{
    if (!m_settingBody)
        refreshPreview();
    m_document->setBody(bodyText());
}

QString MailDocumentWindow::bodyText() const
{
    return bodytext::fromEditor(m_bodyEdit->toPlainText());
}

// Replaces the whole text and drops the editor's undo history, so edits the user may want to undo
// go through replaceBodySelection. It sets off onBodyChanged like typing does.
void MailDocumentWindow::setBodyText(const QString& text)
{
    m_bodyEdit->setPlainText(bodytext::toEditor(text));
}

int MailDocumentWindow::bodySelectionStart() const
{
    const QTextCursor c = m_bodyEdit->textCursor();
    return bodytext::toBodyPosition(m_bodyEdit->toPlainText(), c.selectionStart());
}

// Converts both ends and subtracts, because the length depends on the line ends inside the
// selection. In "ab", line end, "cd", selecting from "b" to "c" covers 3 editor positions (1 to 4)
// but 4 body characters (1 to 5), as CR LF counts as two.
int MailDocumentWindow::bodySelectionLength() const
{
    const QTextCursor c = m_bodyEdit->textCursor();
    const QString text = m_bodyEdit->toPlainText();
    return bodytext::toBodyPosition(text, c.selectionEnd()) - bodytext::toBodyPosition(text, c.selectionStart());
}

void MailDocumentWindow::setBodySelection(int start, int length)
{
    const QString text = m_bodyEdit->toPlainText();
    QTextCursor c = m_bodyEdit->textCursor();
    c.setPosition(bodytext::toEditorPosition(text, start));
    // The end is added up in body positions and converted afterwards; converting the length alone
    // would miscount line ends. The first setPosition drops the old selection, and KeepAnchor
    // stretches the new one from there, leaving the caret at its end.
    c.setPosition(bodytext::toEditorPosition(text, start + length), QTextCursor::KeepAnchor);
    m_bodyEdit->setTextCursor(c);
}

void MailDocumentWindow::replaceBodySelection(const QString& text)
{
    // Through the cursor, so the edit joins the box's undo history.
    m_bodyEdit->textCursor().insertText(bodytext::toEditor(text));
    refreshPreview();
}

void MailDocumentWindow::focusBody()
{
    activateWindow();
    m_bodyEdit->setFocus();
}

// Gives the focused control inside this window. When the focus is elsewhere, on the window itself
// or nowhere, the body editor stands in, so callers do not get null.
QWidget* MailDocumentWindow::activeControl() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus) ? focus : m_bodyEdit;
}

// Writes the body to the working copy for both formats, but reloads the view only for HTML. It
// does nothing before load has reserved a path, which lets the lists and the empty body be set up
// without touching the disk.
void MailDocumentWindow::refreshPreview()
{
    if (m_workingCopyPath.isEmpty())
        return;
    writeTextFile(m_workingCopyPath, bodyText() + "\r\n");
    if (m_document->isHtml() && m_preview)
        m_preview->reload();
    // Moves the focus to the source box, so code that changes the body while the user is in
    // another control takes the caret away from it.
    m_bodyEdit->setFocus();
}

// m_closed lets a window whose questions were already answered through confirmClose close without
// asking them again.
void MailDocumentWindow::closeEvent(QCloseEvent* event)
{
    if (m_closed || confirmClose()) {
        event->accept();
        return;
    }
    event->ignore();
}

// Qt sends this on each show, but load does its work only on the first. The file or signature
// therefore has to be set before the window is shown.
void MailDocumentWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

// Asks about the programmed send first, then about unsaved changes. A refusal at either point
// returns before anything is stopped or deleted, so the window carries on as it was.
bool MailDocumentWindow::confirmClose()
{
    SettingsRecord& s = appSettings();
    if (m_document->isScheduled() &&
        Prompter::ask(loadText(276) + "\r\n" + loadText(277), Prompter::Buttons::YesNo,
                      Prompter::Icon::Exclamation, loadText(216)) != Prompter::Answer::Yes)
        return false;
    if (m_document->isModified()) {
        switch (Prompter::ask(loadText(278), Prompter::Buttons::YesNoCancel, Prompter::Icon::Question,
                              loadText(216))) {
        case Prompter::Answer::Yes:
            // Work that could not be saved is never thrown away.
            if (!m_main || !m_main->saveDocument(this))
                return false;
            break;
        case Prompter::Answer::No:
            break;
        // Cancel, and any answer other than Yes or No, keeps the window open.
        default:
            return false;
        }
    }
    // The programmed send ends only once nothing can keep the window open any more: a cancelled
    // or failed save leaves it programmed as it was.
    if (m_document->isScheduled()) {
        m_scheduleTimer->stop();
        if (m_main)
            m_main->setScheduleStatusVisible(false);
        s.m_sendAutomatic = false;
        m_document->clearSchedule();
    }
    // The files go first and the name is released last, so the name becomes free for another
    // window only after this one has finished with its files.
    QFile::remove(m_workingCopyPath);
    QFile::remove(workingcopy::emlTwin(m_workingCopyPath));
    workingcopy::release(m_workingCopyPath);
    m_closed = true;
    // A signature is edited on behalf of the options window, so closing it leads back there.
    if (m_document->isSignature() && m_main)
        m_main->showOptionsAfterSignature();
    setStatusPanel(1, QString());
    return true;
}

// Operations whose work belongs to the editor, merge fields, attachments and sending. Each is
// the one place those features fill in.
void MailDocumentWindow::insertTable()
{
    // The table is previewed on the body's own background.
    TableEditorWindow::openFor(m_main, this, htmledit::bodyColor(bodyText()));
}
// Like the table editor, the link style editor is given the body's background colour, read from
// the current text at the moment of the call.
void MailDocumentWindow::editLinkStyle()
{
    LinkStyleEditor::showFor(this, htmledit::bodyColor(bodyText()),
                             m_main ? static_cast<QWidget*>(m_main) : window());
}

} // namespace lw
