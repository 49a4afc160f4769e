/*
 * Runs one mail document window: sender and subject fields, the body source with its HTML preview,
 * the data source panel and the tag list, with a MailDocument holding the content. Changes in the
 * widgets are pushed into the document, and the document's signals bring marks and lists back to
 * the screen. The first show runs Form_Load(), which reserves a working copy file;
 * RefreshBrowser() then writes the body to that file and reloads the preview from it. Closing goes
 * through Form_Unload(), which can refuse. While m_showing or m_settingBody is set, handlers skip
 * part of this work.
 */
#include "document/FrmMail.h"

#include "common/Numbers.h"
#include "common/PathHelpers.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "document/BodyText.h"
#include "document/DocumentTextFile.h"
#include "document/EmlPreview.h"
#include "document/LoadedDataSource.h"
#include "document/MailDocument.h"
#include "document/MailDocumentData.h"
#include "document/MailDocumentReader.h"
#include "document/MailTemplate.h"
#include "document/WorkingCopy.h"
#include "recipients/ConditionForms.h"
#include "recipients/DataSourceCatalog.h"
#include "recipients/FrmSQLQuery.h"
#include "recipients/FrmSelDatabase.h"
#include "recipients/RecipientsDatabaseTest.h"
#include "sending/FrmSendMail.h"
#include "sending/MailingHandOff.h"
#include "sending/SendSchedule.h"
#include "sending/SendingClock.h"
#include "sending/SendingTimer.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "settings/TagListLoader.h"
#include "shell/MdiMenu.h"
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

using text::LoadResString;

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
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the release before the watched box does. Queuing the call lets the box
        // take its new state first, which chkIsNotHtml_MouseUp() then reads.
        if (event->type() == QEvent::MouseButtonRelease)
            QMetaObject::invokeMethod(this, [this] { m_onMouseUp(); }, Qt::QueuedConnection);
        // The base class returns false, so the release travels on to the box; swallowing it would
        // keep the box from toggling.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onMouseUp;
};

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression. The names matter: applyTexts() and the findChild() calls find the widgets by them.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Cuts the note only where it ends the text: with the note " <X>", "Ann <X>" gives "Ann", while
// "<X> Ann" stays whole. An empty note changes nothing.
QString withoutNote(const QString& text, const QString& note)
{
    if (!note.isEmpty() && text.endsWith(note))
        return text.left(text.size() - note.size());
    return text;
}

} // namespace

FrmMail::FrmMail(MdiMenu* mainWindow, QWidget* parent)
    : QWidget(parent)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmMail"));
    // An accepted close destroys the window, and the MailDocument with it, as its child.
    setAttribute(Qt::WA_DeleteOnClose);
    m_document = new MailDocument(this);
    // The connections below take the edit boxes as senders, so the boxes must exist by now.
    buildControls();
    connect(m_document, &MailDocument::modifiedChanged, this, &FrmMail::setModifiedMark);
    connect(m_document, &MailDocument::dataSourceChanged, this, [this] {
        if (!m_showing)
            showDataSource();
    });
    connect(m_document, &MailDocument::conditionChanged, this, &FrmMail::showConditionMark);
    connect(m_document, &MailDocument::mergeFieldsChanged, this, &FrmMail::showMergeFields);
    connect(m_document, &MailDocument::attachmentsChanged, this, &FrmMail::showAttachments);
    connect(m_document, &MailDocument::scheduleChanged, this, &FrmMail::showScheduleEnded);
    // What the user types goes into the document as it is typed.
    connect(m_txtFromName, &QLineEdit::textChanged, this, [this] {
        // fromNameText() leaves out the integration note, so the note seen in the box does not get
        // into the document as part of the name.
        if (!m_showing)
            m_document->setFromName(fromNameText());
    });
    connect(m_txtFromMail, &QLineEdit::textChanged, this, [this] {
        // The address box can carry the same note, and it is left out here in the same way.
        if (!m_showing)
            m_document->setFromMail(fromMailText());
    });
    connect(m_txtSubject, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_showing)
            m_document->setSubject(text);
    });
    // There is no m_showing test here: a name that setSignature() puts into the box reaches the
    // document as well.
    connect(m_txtSignName, &QLineEdit::textChanged, m_document, &MailDocument::setSignatureName);
}

// Only records the path and title. The file is read by Form_Load() on the first show, and only if
// g_isOpenFile is set at that time.
void FrmMail::setFileToOpen(const QString& path, const QString& title)
{
    m_document->setFile(path, title);
}

// Call it before the first show, because Form_Load() asks the document only once whether it is a
// signature. An empty path means a new signature; with a path, an existing one is noted as being
// edited and its file is recorded for loading.
void FrmMail::setSignature(int slot, const QString& path, const QString& name)
{
    m_document->setSignature(slot, name);
    m_document->setHtml(true);
    if (!path.isEmpty()) {
        m_editsExistingSignature = true;
        m_document->setFile(path, name);
    }
    m_txtSignName->setText(name);
}

FrmMail::~FrmMail()
{
    // A window destroyed without its close questions (program end) still gives its name back.
    workingcopy::release(m_workingCopyPath);
}

// Creates and names the widgets, mostly without captions; the texts follow in LoadLanguage().
// Widgets of a mode not in force are created too and merely hidden, so other methods can use their
// pointers without testing them.
void FrmMail::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);

    // Header: sender, subject, priority, boxes, attachments, schedule.
    m_frHeader = named(new QFrame(this), "frHeader");
    m_frHeader->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(m_frHeader);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    m_txtFromName = named(new QLineEdit(m_frHeader), "txtFromName");
    m_txtFromMail = named(new QLineEdit(m_frHeader), "txtFromMail");
    m_txtSubject = named(new QLineEdit(m_frHeader), "txtSubject");
    m_cmbPriority = named(new QComboBox(m_frHeader), "cmbPriority");
    m_imgPriority = named(new QLabel(m_frHeader), "imgPriority");
    m_imgPriority->setFixedSize(18, 18);
    m_chkReceipt = named(new QCheckBox(m_frHeader), "chkReceipt");
    m_chkIsNotHtml = named(new QCheckBox(m_frHeader), "chkIsNotHtml");
    m_chkSendAutomatic = named(new QCheckBox(m_frHeader), "chkSendAutomatic");
    m_dtDateTime = named(new QDateTimeEdit(QDateTime::currentDateTime(), m_frHeader), "dtDateTime");
    m_dtDateTime->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    m_dtDateTime->hide(); // shown while a send is programmed
    m_lstAttachment = named(new QTreeWidget(m_frHeader), "lstAttachment");
    m_lstAttachment->setColumnCount(4);
    m_lstAttachment->setHeaderHidden(true);
    m_lstAttachment->setRootIsDecorated(false);
    m_lstAttachment->setMaximumHeight(56);
    // The list shows file names; path and marks stay in the rows for the program's own use.
    for (int column = 1; column < 4; ++column)
        m_lstAttachment->setColumnHidden(column, true);
    // With no scroll bar, the one visible column has to fit the view; GetAppearence() sets its
    // width for that.
    m_lstAttachment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lstAttachment->setContextMenuPolicy(Qt::CustomContextMenu);
    m_cmdSelAttachment = named(new QPushButton(QStringLiteral("…"), m_frHeader), "cmdSelAttachment");
    connect(m_cmdSelAttachment, &QPushButton::clicked, this, [this] { cmdSelAttachment_Click(); });
    connect(m_lstAttachment, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { lstAttachment_MouseDown(at); });
    m_lstAttachment->installEventFilter(this);
    m_cmdSelAttachment->setIcon(style()->standardIcon(QStyle::SP_FileIcon));

    grid->addWidget(named(new QLabel(m_frHeader), "lblFrom"), 0, 0);
    grid->addWidget(m_txtFromName, 0, 1);
    grid->addWidget(named(new QLabel(m_frHeader), "lblPriority"), 0, 2);
    auto* priorityRow = new QHBoxLayout;
    priorityRow->addWidget(m_cmbPriority);
    priorityRow->addWidget(m_imgPriority);
    priorityRow->addStretch();
    grid->addLayout(priorityRow, 0, 3);
    grid->addWidget(named(new QLabel(m_frHeader), "lblFromMail"), 1, 0);
    grid->addWidget(m_txtFromMail, 1, 1);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_chkReceipt);
    boxes->addWidget(m_chkIsNotHtml);
    boxes->addStretch();
    grid->addLayout(boxes, 1, 2, 1, 2);
    grid->addWidget(named(new QLabel(m_frHeader), "lblSubject"), 2, 0);
    grid->addWidget(m_txtSubject, 2, 1);
    auto* schedule = new QHBoxLayout;
    schedule->addWidget(m_chkSendAutomatic);
    schedule->addWidget(m_dtDateTime);
    schedule->addStretch();
    grid->addLayout(schedule, 2, 2, 1, 2);
    grid->addWidget(named(new QLabel(m_frHeader), "lblAttachment"), 3, 0, Qt::AlignTop);
    grid->addWidget(m_lstAttachment, 3, 1, 1, 2);
    grid->addWidget(m_cmdSelAttachment, 3, 3, Qt::AlignTop | Qt::AlignLeft);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);
    root->addWidget(m_frHeader);

    // Signature mode shows the signature's name instead of the header.
    auto* signRow = new QHBoxLayout;
    m_lblSign = named(new QLabel(this), "lblSign");
    m_lblSignName = named(new QLabel(this), "lblSignName");
    m_txtSignName = named(new QLineEdit(this), "txtSignName");
    signRow->addWidget(m_lblSign);
    signRow->addWidget(m_lblSignName);
    signRow->addWidget(m_txtSignName, 1);
    m_lblSign->hide();
    m_lblSignName->hide();
    m_txtSignName->hide();
    root->addLayout(signRow);

    auto* body = new QHBoxLayout;
    body->setSpacing(6);

    // Left: the preview with its formatting row above the source.
    auto* left = named(new QSplitter(Qt::Vertical, this), "splitBody");
    m_frViewWeb = named(new QFrame(left), "frViewWeb");
    auto* webLayout = new QVBoxLayout(m_frViewWeb);
    webLayout->setContentsMargins(0, 0, 0, 0);
    webLayout->setSpacing(2);
    auto* formatRow = new QHBoxLayout;
    m_cmbTitle = named(new QComboBox(m_frViewWeb), "cmbTitle");
    m_cmbFont = named(new QComboBox(m_frViewWeb), "cmbFont");
    m_cmbSize = named(new QComboBox(m_frViewWeb), "cmbSize");
    m_tbHTML = named(new QToolBar(m_frViewWeb), "tbHTML");
    m_tbHTML->setIconSize(QSize(16, 16));
    m_tbHTML->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* key : kHtmlToolbarKeys) {
        if (!key) {
            m_tbHTML->addSeparator();
            continue;
        }
        // The key is copied into the lambda as a QString and serves as the action's object name
        // too, which is how the glyph loop and LoadLanguage() find the action again.
        const QString k = QString::fromLatin1(key);
        QAction* action = m_tbHTML->addAction(k);
        action->setObjectName(k);
        connect(action, &QAction::triggered, this, [this, k] {
            SetToolbarValue(k);
            RefreshBrowser();
        });
        if (k == QLatin1String("cmdList")) {
            auto* styles = named(new QMenu(this), "mnuListStyle");
            for (const char* entry : {"cmdDisc", "cmdCircle", "cmdSquare"}) {
                const QString ek = QString::fromLatin1(entry);
                QAction* e = styles->addAction(ek);
                e->setObjectName(ek);
                connect(e, &QAction::triggered, this, [this, ek] {
                    SetToolbarValue(ek);
                    RefreshBrowser();
                });
            }
            action->setMenu(styles);
            // The toolbar creates the button itself, so it is fetched back here. MenuButtonPopup
            // splits it: a click on its face triggers cmdList, while the arrow opens the menu of
            // list styles.
            m_cmdList = qobject_cast<QToolButton*>(m_tbHTML->widgetForAction(action));
            if (m_cmdList)
                m_cmdList->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    // Short captions on the buttons; the full names are their tooltips.
    const QList<QPair<const char*, QString>> glyphs = {
        {"cmdBold", "B"},      {"cmdItalic", "I"},  {"cmdUnderlign", "U"}, {"cmdLeft", "⯇"},
        {"cmdCenter", "≡"},    {"cmdRight", "⯈"},   {"cmdList", "•"},      {"cmdSpace", "⇥"},
        {"cmdFontColor", "A"}, {"cmdBodyColor", "▧"}, {"cmdImg", "🖼"},      {"cmdLinkUrl", "🔗"},
        {"cmdInsertSign", "✍"},
    };
    // The actions are children of the toolbar, so findChild() reaches them by object name; a key
    // without an action is passed over. The key set as text at creation is replaced by the glyph.
    for (const auto& [key, glyph] : glyphs) {
        if (QAction* a = m_tbHTML->findChild<QAction*>(QString::fromLatin1(key)))
            a->setText(glyph);
    }
    formatRow->addWidget(m_cmbTitle);
    formatRow->addWidget(m_cmbFont);
    formatRow->addWidget(m_cmbSize);
    formatRow->addWidget(m_tbHTML, 1);
    webLayout->addLayout(formatRow);
    m_wbViewHTML = named(new QWebEngineView(m_frViewWeb), "wbViewHTML");
    m_wbViewHTML->setMinimumHeight(120);
    // A refresh of the preview must never pull the caret out of the box being typed in.
    m_wbViewHTML->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    m_wbViewHTML->setFocusPolicy(Qt::NoFocus);
    webLayout->addWidget(m_wbViewHTML, 1);

    m_frViewSource = named(new QFrame(left), "frViewSource");
    auto* sourceLayout = new QVBoxLayout(m_frViewSource);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    m_txtMailBody = named(new QPlainTextEdit(m_frViewSource), "txtMailBody");
    m_txtMailBody->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono(QStringLiteral("Monospace"));
    // Where no font family of that name is installed, the hint lets Qt choose a typewriter-style
    // font instead.
    mono.setStyleHint(QFont::TypeWriter);
    m_txtMailBody->setFont(mono);
    sourceLayout->addWidget(m_txtMailBody);
    left->addWidget(m_frViewWeb);
    left->addWidget(m_frViewSource);
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 1);
    body->addWidget(left, 1);

    // Right: the data source with its field list, and the tag library under it.
    auto* right = new QVBoxLayout;
    m_frDatabase = named(new QFrame(this), "frDatabase");
    m_frDatabase->setFrameShape(QFrame::StyledPanel);
    m_frDatabase->setFixedWidth(230);
    auto* db = new QVBoxLayout(m_frDatabase);
    db->setContentsMargins(6, 4, 6, 6);
    m_tbDatabase = named(new QToolBar(m_frDatabase), "tbDatabase");
    m_tbDatabase->setIconSize(QSize(16, 16));
    const QList<QPair<const char*, QStyle::StandardPixmap>> dbButtons = {
        {"cmdSelDatabase", QStyle::SP_DirOpenIcon},
        {nullptr, QStyle::SP_CustomBase},
        {"cmdEditCondition", QStyle::SP_FileDialogDetailedView},
        {nullptr, QStyle::SP_CustomBase},
        {"cmdTestCondition", QStyle::SP_DialogApplyButton},
    };
    for (const auto& [key, icon] : dbButtons) {
        // The icon paired with a null key is a filler for the separator and is not used.
        if (!key) {
            m_tbDatabase->addSeparator();
            continue;
        }
        QAction* a = m_tbDatabase->addAction(style()->standardIcon(icon), QString::fromLatin1(key));
        a->setObjectName(QString::fromLatin1(key));
    }
    if (auto* select = m_tbDatabase->findChild<QAction*>(QStringLiteral("cmdSelDatabase")))
        connect(select, &QAction::triggered, this, [this] {
            // The main window is the dialog's parent if there is one, otherwise the window this
            // widget sits in. The cast gives both branches of the conditional the same pointer
            // type.
            FrmSelDatabase::showFor(m_document, m_main ? static_cast<QWidget*>(m_main) : window());
        });
    if (auto* condition = m_tbDatabase->findChild<QAction*>(QStringLiteral("cmdEditCondition")))
        connect(condition, &QAction::triggered, this, [this] {
            // A condition applies to the table of a data source, so without a source the button
            // does nothing.
            if (!m_document->dataSource().isEmpty())
                FrmSQLQuery::showFor(m_document, m_main ? static_cast<QWidget*>(m_main) : window());
        });
    if (auto* test = m_tbDatabase->findChild<QAction*>(QStringLiteral("cmdTestCondition")))
        connect(test, &QAction::triggered, this, [this] {
            // A copy of the source is taken once, so the test for an empty source and the values
            // given to CheckQuery() come from the same state.
            const MailDocument::DataSource source = m_document->dataSource();
            if (source.isEmpty())
                return;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const SqlCondition condition = condition::GetSqlCondition(m_document->condition().stored);
            // The wait cursor covers only the reading of the stored condition; the normal cursor
            // is back before CheckQuery() starts.
            QApplication::restoreOverrideCursor();
            CheckQuery(true, source.databasePath, source.table, source.emailField, condition);
        });
    db->addWidget(m_tbDatabase);
    m_lblDataSource = named(new QLabel(m_frDatabase), "lblDataSource");
    m_lblDataSource->setWordWrap(true);
    m_lblIsCondition = named(new QLabel(m_frDatabase), "lblIsCondition");
    m_lblIsCondition->hide();
    m_lblFieldsSel = named(new QLabel(m_frDatabase), "lblFieldsSel");
    m_lstFields = named(new QListWidget(m_frDatabase), "lstFields");
    m_lstFields->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lstFields, &QListWidget::itemDoubleClicked, this, [this] { lstFields_DblClick(); });
    connect(m_lstFields, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The right button keeps the selection: the menu acts on the entry chosen before.
        if (m_main && !m_lstFields->selectedItems().isEmpty())
            m_main->mergingTextMenu()->popup(m_lstFields->viewport()->mapToGlobal(at));
    });
    db->addWidget(m_lblDataSource);
    db->addWidget(m_lblIsCondition);
    db->addWidget(m_lblFieldsSel);
    db->addWidget(m_lstFields, 1);
    right->addWidget(m_frDatabase, 1);

    m_frTag = named(new QGroupBox(this), "frTag");
    m_frTag->setFixedWidth(230);
    auto* tags = new QVBoxLayout(m_frTag);
    m_lstTag = named(new QTreeWidget(m_frTag), "lstTag");
    m_lstTag->setColumnCount(2);
    m_lstTag->setRootIsDecorated(false);
    m_cmdTagLibrary = named(new QPushButton(m_frTag), "cmdTagLibrary");
    tags->addWidget(m_lstTag, 1);
    tags->addWidget(m_cmdTagLibrary);
    connect(m_lstTag, &QTreeWidget::itemDoubleClicked, this, [this] {
        // The tag in column 0 replaces the body's selection, or goes in at the caret when nothing
        // is selected. currentItem() may be null, hence the test.
        if (QTreeWidgetItem* item = m_lstTag->currentItem())
            replaceBodySelection(item->text(0));
    });
    connect(m_cmdTagLibrary, &QPushButton::clicked, this, [this] {
        if (m_main)
            m_main->showOptions(1);
    });
    right->addWidget(m_frTag, 1);
    body->addLayout(right);
    root->addLayout(body, 1);

    // These handlers are connected only after the boxes have been set up, so giving the widgets
    // their first values runs none of them.
    connect(m_chkIsNotHtml, &QCheckBox::toggled, this, [this] { chkIsNotHtml_Click(); });
    m_chkIsNotHtml->installEventFilter(new MouseUpFilter(this, [this] { chkIsNotHtml_MouseUp(); }));
    connect(m_chkReceipt, &QCheckBox::toggled, this, [this] { chkReceipt_Click(); });
    connect(m_cmbPriority, &QComboBox::currentIndexChanged, this, [this] { cmbPriority_Click(); });
    connect(m_txtMailBody, &QPlainTextEdit::textChanged, this, [this] { txtMailBody_Change(); });
    connect(m_chkSendAutomatic, &QCheckBox::toggled, this, [this] { chkSendAutomatic_Click(); });
    connect(m_dtDateTime, &QDateTimeEdit::dateTimeChanged, this, [this] { dtDateTime_Change(); });
    m_objTimeSendAuto = SendingClock::instance().createTimer(this);
    connect(m_objTimeSendAuto, &SendingTimer::timeout, this, [this] { objTimeSendAuto_Timer(); });
}

// Each row pairs a widget's object name with a number in the text table, and some add where the
// text goes, such as a tooltip or a list column. The names are those given in buildControls(), so
// a widget renamed there has to be renamed here too.
void FrmMail::ApplyLangMail()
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

void FrmMail::LoadLanguage()
{
    ApplyLangMail();
    // The bold and underline buttons show the letter of the language in force.
    const bool english = mdVar().g_nLanguage != 0;
    // The letter replaces the glyph set in buildControls(). A g_nLanguage of 0 gives G and S; any
    // other value gives B and U. ApplyLangMail() sets only the tooltips of these two buttons, so
    // it does not disturb the letters.
    if (QAction* bold = m_tbHTML->findChild<QAction*>(QStringLiteral("cmdBold")))
        bold->setText(english ? QStringLiteral("B") : QStringLiteral("G"));
    if (QAction* underline = m_tbHTML->findChild<QAction*>(QStringLiteral("cmdUnderlign")))
        underline->setText(english ? QStringLiteral("U") : QStringLiteral("S"));
}

// Puts the format lists and the body into their starting state. Each list is cleared before it is
// filled, so a second run would not double the entries.
void FrmMail::InitFormatLists()
{
    m_cmbPriority->clear();
    // The order is that of MailDocument::Priority, since cmbPriority_Click() casts the index
    // straight to it.
    m_cmbPriority->addItems({LoadResString(146), LoadResString(147), LoadResString(148)});
    m_cmbPriority->setCurrentIndex(1);
    m_cmbFont->clear();
    m_cmbFont->addItems({QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("Verdana")});
    m_cmbFont->setCurrentIndex(1);
    m_cmbTitle->clear();
    m_cmbTitle->addItems({LoadResString(147), LoadResString(151), LoadResString(152), LoadResString(153)});
    m_cmbTitle->setCurrentIndex(0);
    m_cmbSize->clear();
    m_cmbSize->addItems({"8", "9", "10", "11", "12", "13", "14"});
    m_cmbSize->setCurrentIndex(1);
    // Form_Load() has not reserved a working copy yet at this point, so a change signal from here
    // writes no file: RefreshBrowser() returns on the empty path.
    setBodyText(QString());
    // Called directly so that the priority picture is right even if setting the index raised no
    // signal.
    cmbPriority_Click();
}

void FrmMail::LoadTagLibrary()
{
    // A library that cannot be read leaves the list empty; the options window reports why.
    lw::LoadTagLibrary(this);
}

// Has to run after LoadLanguage(), whose captions for the three menu entries would otherwise wipe
// out the mark added here. It appends to the caption, so a second run on the same captions would
// mark the entry twice.
void FrmMail::loadListStyle()
{
    const auto style = toInt16(leadingNumber(reg::nStyleList.read()));
    // A stored value that yields no 16-bit number counts as 1.
    m_nStyleList = style.value_or(1);
    if (QMenu* styles = findChild<QMenu*>(QStringLiteral("mnuListStyle"))) {
        const QList<QAction*> entries = styles->actions();
        // Styles count from 1 and menu entries from 0: style 2 marks entries[1], the circle. A
        // number outside 1 to 3 is kept in m_nStyleList but marks no entry, and the test keeps the
        // index within the menu.
        if (m_nStyleList >= 1 && m_nStyleList <= 3)
            entries[m_nStyleList - 1]->setText(entries[m_nStyleList - 1]->text() + " (Default)");
    }
    // Same order as the menu, so m_nStyleList - 1 points to the same style in both.
    m_arrStyleList = {QStringLiteral("disc"), QStringLiteral("circle"), QStringLiteral("square")};
}

void FrmMail::Form_Load()
{
    // showEvent() comes again whenever the window is shown after being hidden; without this guard
    // a later show would reset the body and reserve another working copy.
    if (m_loaded)
        return;
    m_loaded = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SettingsRecord& s = mdVar();

    LoadLanguage();
    // In signature mode the name row stands in for the header and the data source panel. The
    // hidden widgets still exist, so the code below can go on filling them.
    if (m_document->isSignature()) {
        m_frHeader->hide();
        m_frDatabase->hide();
        m_lblSign->show();
        m_lblSignName->show();
        m_txtSignName->show();
    }
    InitFormatLists();
    LoadTagLibrary();
    loadListStyle();

    // mkpath() creates missing parent folders too and succeeds if the folder is already there.
    QDir().mkpath(tempHtmFolder());
    m_workingCopyPath = workingcopy::reserve(tempHtmFolder(), QDate::currentDate());
    if (m_workingCopyPath.isEmpty()) {
        // Every name of the day is taken by a non-empty file: fall back to a name that is not.
        m_workingCopyPath = workingcopy::reserve(tempHtmFolder() + "/" +
                                                     QString::number(QDateTime::currentMSecsSinceEpoch()),
                                                 QDate::currentDate());
        QDir().mkpath(GetFilePath(m_workingCopyPath));
    }
    // The working copy's file name serves as the caption until an opened file brings its own
    // title.
    setCaption(GetFileName(m_workingCopyPath));

    // A flag in the shared settings that works once: this branch clears it at the end, so the next
    // window does not take itself for an opened file.
    if (s.g_isOpenFile) {
        QString error;
        // A failed read gives no value. The error is shown and loading goes on with an empty text,
        // so the window still ends up in a complete state.
        const auto fileText = readDocumentFile(m_document->filePath(), &error);
        QString t = fileText.value_or(QString());
        if (!fileText)
            Prompter::tell(error, Prompter::Icon::Exclamation);
        // SearchHeader() gets the whole file and what it returns becomes the body. The text of a
        // signature file is the body as it stands, so it skips this step.
        if (!m_document->isSignature())
            t = SearchHeader(t);
        // The same trailing line end as RefreshBrowser() adds, so the working copy has one form
        // whichever of the two writes it.
        writeTextFile(m_workingCopyPath, t + "\r\n");
        setBodyText(t);
        setCaption(m_document->title());
        s.g_isOpenFile = false;
    } else if (m_document->isHtml()) {
        writeTextFile(m_workingCopyPath, newHtmlWorkingCopyStub());
        m_settingBody = true; // the stub stays until the first refresh
        setBodyText(newHtmlDocumentTemplate());
        m_settingBody = false;
        m_txtFromMail->setText(s.g_strFromMail);
        m_txtFromName->setText(s.g_strFromName);
    } else {
        // A new plain-text document gets the same default sender as an HTML one; its body stays as
        // empty as InitFormatLists() left it.
        m_txtFromMail->setText(s.g_strFromMail);
        m_txtFromName->setText(s.g_strFromName);
    }

    // Comes after the sender boxes have been filled, because the note is appended to the text they
    // hold.
    if (s.g_isIntegration)
        applyIntegrationMode();
    // Filling the boxes ran the same handlers as typing does, which may have marked the document
    // as changed. Clearing the mark last lets an untouched window close without the save question.
    m_document->setModified(false);
    // The page is loaded once here; RefreshBrowser() afterwards only reloads it, so the file has
    // to keep this path as long as the window lives.
    m_wbViewHTML->load(QUrl::fromLocalFile(m_workingCopyPath));
    QApplication::restoreOverrideCursor();
}

// Sets the window up for merge fields supplied from outside: the data source controls, scheduling
// and the receipt box are hidden, and the sender is shown but cannot be edited.
void FrmMail::applyIntegrationMode()
{
    m_tbDatabase->hide();
    m_lblDataSource->hide();
    m_lblIsCondition->hide();
    // The note must be stored before it is added to the boxes. setText() raises textChanged at
    // once, and the handlers need the note to cut it off again.
    m_integrationNote = " <" + LoadResString(453) + ">";
    for (QLineEdit* box : {m_txtFromName, m_txtFromMail}) {
        box->setEnabled(false);
        box->setText(box->text() + m_integrationNote);
        QPalette p = box->palette();
        // Gives the locked boxes the colour of a button as their background, so they look
        // different from boxes that can be edited.
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        box->setPalette(p);
    }
    m_chkSendAutomatic->hide();
    m_chkReceipt->hide();
    if (m_main)
        m_main->DoIntegrationKVD();
    m_lblFieldsSel->show();
    m_lstFields->show();
    // The field list stays in use, but its entries come from the shared settings instead of a data
    // source. Setting them on the document makes it emit mergeFieldsChanged for showMergeFields()
    // to act on.
    m_document->setMergeFields(mdVar().g_arrIntegrationFields);
}

QString FrmMail::fromNameText() const
{
    return withoutNote(m_txtFromName->text(), m_integrationNote);
}

QString FrmMail::fromMailText() const
{
    return withoutNote(m_txtFromMail->text(), m_integrationNote);
}

void FrmMail::setCaption(const QString& caption)
{
    // Kept without the "[*]" marker, because Form_Activate() puts this text in the status bar,
    // where the marker would show literally.
    m_caption = caption;
    // "[*]" is where the unsaved mark shows.
    setWindowTitle(caption + QStringLiteral("[*]"));
    // windowTitle() returns the title with "[*]" still in it, which the frame needs to show its
    // own unsaved mark in setModifiedMark().
    if (parentWidget())
        parentWidget()->setWindowTitle(windowTitle());
    emit captionChanged(caption);
}

void FrmMail::setModifiedMark(bool modified)
{
    setWindowModified(modified);
    // The frame around the document shows the mark in its title.
    if (QWidget* frame = parentWidget())
        frame->setWindowModified(modified);
}

// m_main may be null, as it may be throughout this class; the status text is then dropped.
void FrmMail::setStatusPanel(int panel, const QString& text)
{
    if (m_main)
        m_main->setStatusPanelText(panel, text);
}

// The status panel, toolbar and presentation menu belong to the main window, so each activation
// sets them to suit this document.
void FrmMail::Form_Activate()
{
    setStatusPanel(1, m_caption);
    if (m_main)
        m_main->showMainToolbar();
    GetAppearence(m_document->isHtml());
}

// Brings the check box, the document and the visible panels into one state for HTML or plain text.
// It is called on activation and when the user toggles the box, and running it again with the same
// value is harmless to the layout.
void FrmMail::GetAppearence(bool isHtml)
{
    {
        // chkIsNotHtml_Click() calls this method, so without the blocker setting the box would
        // start it a second time from within. The box is worded in the negative, hence the
        // inverted value.
        const QSignalBlocker block(m_chkIsNotHtml);
        m_chkIsNotHtml->setChecked(!isHtml);
    }
    // RefreshBrowser() reads this flag to decide whether the preview is reloaded.
    m_document->setHtml(isHtml);
    if (m_main)
        m_main->setPresentationMenuVisible(isHtml);
    m_frViewWeb->setVisible(isHtml);
    m_frTag->setVisible(isHtml);
    m_cmbTitle->setVisible(isHtml);
    m_cmbFont->setVisible(isHtml);
    m_cmbSize->setVisible(isHtml);
    m_tbHTML->setVisible(isHtml);
    // The file names get the full width of the list but at least 40 pixels: a view 300 wide gives
    // 300, one 25 wide gives 40.
    m_lstAttachment->setColumnWidth(0, qMax(40, m_lstAttachment->viewport()->width()));
    m_lstTag->setColumnWidth(0, 60);
}

void FrmMail::chkIsNotHtml_Click()
{
    GetAppearence(!m_chkIsNotHtml->isChecked());
}

// Runs after the box has taken its new state, so a click that turns plain text off shows nothing.
// g_isMsgForFormat switches the message off altogether.
void FrmMail::chkIsNotHtml_MouseUp()
{
    if (!m_chkIsNotHtml->isChecked() || !mdVar().g_isMsgForFormat)
        return;
    if (m_main)
        m_main->showInformationBox(QStringLiteral("isMsgForFormat"), LoadResString(271));
}

void FrmMail::chkReceipt_Click()
{
    if (!m_showing)
        m_document->setReceiptRequested(m_chkReceipt->isChecked());
}

void FrmMail::cmbPriority_Click()
{
    // The index is -1 while the list is empty, as after clear() in InitFormatLists(). The range
    // test keeps that from being cast to a priority.
    const int index = m_cmbPriority->currentIndex();
    if (!m_showing && index >= 0 && index <= 2)
        m_document->setPriority(MailDocument::Priority(index));
    switch (m_cmbPriority->currentIndex()) {
    case 0:
        m_imgPriority->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
        m_imgPriority->setToolTip(LoadResString(145) + "\r\n" + LoadResString(146));
        m_imgPriority->show();
        break;
    case 2:
        m_imgPriority->setPixmap(style()->standardIcon(QStyle::SP_ArrowDown).pixmap(16, 16));
        m_imgPriority->setToolTip(LoadResString(145) + "\r\n" + LoadResString(148));
        m_imgPriority->show();
        break;
    // The middle priority and an empty list show no picture.
    default:
        m_imgPriority->hide();
        break;
    }
}

// Runs for typing and for setBodyText() alike. m_settingBody holds back only the working copy and
// the preview; the document receives the new body either way.
void FrmMail::txtMailBody_Change()
{
    if (!m_settingBody)
        RefreshBrowser();
    m_document->setBody(bodyText());
}

QString FrmMail::bodyText() const
{
    return bodytext::fromEditor(m_txtMailBody->toPlainText());
}

// Replaces the whole text and, unlike replaceBodySelection(), clears the box's undo history.
void FrmMail::setBodyText(const QString& text)
{
    m_txtMailBody->setPlainText(bodytext::toEditor(text));
}

// Positions given out here count in the text that bodyText() returns, not in the editor's own
// text. Callers such as the find window combine the two, so the conversion must not be left out.
int FrmMail::bodySelectionStart() const
{
    const QTextCursor c = m_txtMailBody->textCursor();
    return bodytext::toBodyPosition(m_txtMailBody->toPlainText(), c.selectionStart());
}

int FrmMail::bodySelectionLength() const
{
    const QTextCursor c = m_txtMailBody->textCursor();
    const QString text = m_txtMailBody->toPlainText();
    // Both ends are converted before subtracting, because the selected piece need not have the
    // same length in the body as in the editor.
    return bodytext::toBodyPosition(text, c.selectionEnd()) - bodytext::toBodyPosition(text, c.selectionStart());
}

void FrmMail::setBodySelection(int start, int length)
{
    const QString text = m_txtMailBody->toPlainText();
    QTextCursor c = m_txtMailBody->textCursor();
    // The first setPosition() moves the anchor and the caret together, the second only the caret.
    // A start of 10 and a length of 4 thus select from body position 10 up to 14, and a length of
    // 0 just places the caret.
    c.setPosition(bodytext::toEditorPosition(text, start));
    c.setPosition(bodytext::toEditorPosition(text, start + length), QTextCursor::KeepAnchor);
    // textCursor() returned a copy, so the selection takes effect only when the cursor is handed
    // back.
    m_txtMailBody->setTextCursor(c);
}

void FrmMail::replaceBodySelection(const QString& text)
{
    // Through the cursor, so the edit joins the box's undo history.
    m_txtMailBody->textCursor().insertText(bodytext::toEditor(text));
    RefreshBrowser();
}

// Falls back to the body box when nothing has the focus or the focus lies outside this window, so
// the result is not null.
QWidget* FrmMail::activeControl() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus) ? focus : m_txtMailBody;
}

void FrmMail::RefreshBrowser()
{
    // There is no path until Form_Load() has reserved one, and without it there is nowhere to
    // write.
    if (m_workingCopyPath.isEmpty())
        return;
    writeTextFile(m_workingCopyPath, bodyText() + "\r\n");
    // A plain-text document still gets its working copy written, but the preview, hidden in that
    // mode, is not reloaded.
    if (m_document->isHtml() && m_wbViewHTML)
        m_wbViewHTML->reload();
    m_txtMailBody->setFocus();
}

void FrmMail::closeEvent(QCloseEvent* event)
{
    // Once Form_Unload() has succeeded, m_closed lets another close event through without
    // repeating the questions or the clean-up.
    if (m_closed || Form_Unload()) {
        event->accept();
        return;
    }
    event->ignore();
}

void FrmMail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Form_Load();
}

// Returns true once the window may close. Both questions come before the clean-up, so a refusal at
// either one leaves the working copy and the programmed send in place.
bool FrmMail::Form_Unload()
{
    SettingsRecord& s = mdVar();
    // An answer other than Yes, Escape included, keeps the window open.
    if (m_document->isScheduled() &&
        Prompter::ask(LoadResString(276) + "\r\n" + LoadResString(277), Prompter::Buttons::YesNo,
                      Prompter::Icon::Exclamation, LoadResString(216)) != Prompter::Answer::Yes)
        return false;
    // An unchanged document closes without this question. Yes lets the close go on only if
    // mnuSave_Click() reports success; without a main window there is nothing to save with, so Yes
    // keeps the window open too.
    if (m_document->isModified()) {
        switch (Prompter::ask(LoadResString(278), Prompter::Buttons::YesNoCancel, Prompter::Icon::Question,
                              LoadResString(216))) {
        case Prompter::Answer::Yes:
            // Work that could not be saved is never thrown away.
            if (!m_main || !m_main->mnuSave_Click(this))
                return false;
            break;
        case Prompter::Answer::No:
            break;
        default:
            return false;
        }
    }
    // The programmed send ends only once nothing can keep the window open any more: a cancelled
    // or failed save leaves it programmed as it was.
    if (m_document->isScheduled()) {
        m_objTimeSendAuto->stop();
        if (m_main)
            m_main->setScheduleStatusVisible(false);
        // The flag sits in the shared settings, outside the document, so it has to be reset along
        // with the document's own schedule.
        s.g_isSendAutomatic = false;
        m_document->clearSchedule();
    }
    // The name is given back only after both files are removed, so its next holder does not start
    // with this window's leftovers.
    QFile::remove(m_workingCopyPath);
    QFile::remove(workingcopy::emlTwin(m_workingCopyPath));
    workingcopy::release(m_workingCopyPath);
    m_closed = true;
    if (m_document->isSignature() && m_main)
        m_main->showOptionsAfterSignature();
    setStatusPanel(1, QString());
    return true;
}

// Operations whose work belongs to the editor, merge fields, attachments and sending. Each is
// the one place those features fill in.
void FrmMail::InsertTable() {}
void FrmMail::EditLinkSetUp() {}
void FrmMail::SetToolbarValue(const QString&) {}
void FrmMail::AddLink(bool) {}

} // namespace lw
