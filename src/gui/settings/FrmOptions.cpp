/*
 * Builds the options window with its four tabs and moves values between its widgets and the shared
 * settings record from mdVar(). The constructor creates and connects all widgets first, then
 * Form_Load sets their texts and fills them. Edits on the general and set-up tabs stay in the
 * widgets until cmdApply_Click hands them to the options rules, which write them to the record.
 * The enabled state of an Apply button and its m_isUnapplied flag are kept apart: the flag records
 * changes made by hand and decides whether Escape asks before closing.
 */
#include "settings/FrmOptions.h"

#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "settings/FrmParamPop.h"
#include "settings/OptionsRules.h"
#include "settings/SettingsRecord.h"
#include "settings/TagLibrary.h"
#include "shell/MdiMenu.h"
#include "text/TextTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace lw {
namespace {

using text::LoadResString;

// Gives the widget its object name and returns it with its own type, so creation and naming fit in
// one expression. ApplyLangOptions refers to widgets by these names, and some labels have no
// member pointing to them, so a renamed widget must be renamed in that table too.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The icon comes from the parent's style, so it follows the platform's look. The button has no
// text; its meaning is given by the tooltip set in ApplyLangOptions.
QToolButton* pictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon)
{
    auto* button = named(new QToolButton(parent), name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(false);
    return button;
}

} // namespace

// Qt::Window makes this a window of its own although it has a parent, which still owns it. With
// WA_DeleteOnClose a close also deletes the object, so a pointer to it must not be used
// afterwards.
FrmOptions::FrmOptions(MdiMenu* mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmOptions"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Options"));
    // Five empty entries from the start, so indexes 0 to 4 can be assigned without growing the
    // list.
    m_arrSignPath = QStringList(5, QString());
    // The widgets have to exist before Form_Load, which writes into them straight away. Their
    // signals are connected by then as well, so loading a value already runs the textChanged and
    // toggled handlers.
    buildControls();
    Form_Load();
}

FrmOptions::~FrmOptions() = default;

void FrmOptions::buildControls()
{
    auto* root = new QVBoxLayout(this);
    m_sstabOptions = named(new QTabWidget(this), "sstabOptions");
    // The order of these calls gives the pages their indexes 0 to 3, and the Tab constants used
    // for titles, for showOnTab and for locking must match it. The titles stay empty until
    // ApplyLangOptions fills them in.
    m_sstabOptions->addTab(buildGeneralTab(), QString());
    m_sstabOptions->addTab(buildTagsTab(), QString());
    m_sstabOptions->addTab(buildSignTab(), QString());
    m_sstabOptions->addTab(buildSetUpTab(), QString());
    root->addWidget(m_sstabOptions, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    m_cmdClose = named(new QPushButton(this), "cmdClose");
    bottom->addWidget(m_cmdClose);
    root->addLayout(bottom);
    connect(m_cmdClose, &QPushButton::clicked, this, &QWidget::close);
    resize(620, 460);
}

QWidget* FrmOptions::buildGeneralTab()
{
    // Created without a parent; addTab in buildControls takes the page over.
    auto* page = named(new QWidget, "tabGeneral");
    auto* layout = new QVBoxLayout(page);

    auto* header = named(new QGroupBox(page), "frHeadDefault");
    auto* grid = new QGridLayout(header);
    m_lblFrom = named(new QLabel(header), "lblFrom");
    m_txtFromName = named(new QLineEdit(header), "txtFromName");
    m_lblFromMail = named(new QLabel(header), "lblFromMail");
    m_txtFromMail = named(new QLineEdit(header), "txtFromMail");
    grid->addWidget(m_lblFrom, 0, 0);
    grid->addWidget(m_txtFromName, 0, 1);
    grid->addWidget(m_lblFromMail, 1, 0);
    grid->addWidget(m_txtFromMail, 1, 1);
    layout->addWidget(header);

    auto* other = named(new QGroupBox(page), "frOtherOption");
    auto* otherLayout = new QGridLayout(other);
    m_chkIsNotHtml = named(new QCheckBox(other), "chkIsNotHtml");
    m_chkIsSaveHeader = named(new QCheckBox(other), "chkIsSaveHeader");
    m_lblAdrSendTest = named(new QLabel(other), "lblAdrSendTest");
    m_txtSendTestTo = named(new QLineEdit(other), "txtSendTestTo");
    otherLayout->addWidget(m_chkIsNotHtml, 0, 0, 1, 2);
    otherLayout->addWidget(m_chkIsSaveHeader, 1, 0, 1, 2);
    otherLayout->addWidget(m_lblAdrSendTest, 2, 0);
    otherLayout->addWidget(m_txtSendTestTo, 2, 1);
    layout->addWidget(other);
    layout->addStretch();

    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch();
    m_cmdApply[0] = named(new QPushButton(page), "cmdApply0");
    applyRow->addWidget(m_cmdApply[0]);
    layout->addLayout(applyRow);

    // Uses textChanged, which also fires when the program sets a text, so the button may be on
    // although the user has changed nothing. The flag below listens to textEdited instead, which
    // fires for the user's edits only.
    auto enableApply = [this] { m_cmdApply[0]->setEnabled(true); };
    connect(m_chkIsNotHtml, &QCheckBox::clicked, this, enableApply);
    connect(m_chkIsSaveHeader, &QCheckBox::clicked, this, enableApply);
    for (QLineEdit* box : {m_txtFromName, m_txtFromMail, m_txtSendTestTo})
        connect(box, &QLineEdit::textChanged, this, enableApply);
    // What the user changes by hand is not stored before Apply.
    auto changed = [this] { m_isUnapplied[0] = true; };
    // A check box emits clicked for the user but not for setChecked, so filling in the stored
    // values leaves the flag alone.
    connect(m_chkIsNotHtml, &QCheckBox::clicked, this, changed);
    connect(m_chkIsSaveHeader, &QCheckBox::clicked, this, changed);
    for (QLineEdit* box : {m_txtFromName, m_txtFromMail, m_txtSendTestTo})
        connect(box, &QLineEdit::textEdited, this, changed);
    connect(m_cmdApply[0], &QPushButton::clicked, this, [this] { cmdApply_Click(0); });
    return page;
}

QWidget* FrmOptions::buildTagsTab()
{
    auto* page = named(new QWidget, "tabTags");
    auto* layout = new QVBoxLayout(page);
    auto* frame = named(new QGroupBox(page), "frTag");
    auto* grid = new QGridLayout(frame);
    m_lstTag = named(new QTreeWidget(frame), "lstTag");
    m_lstTag->setColumnCount(2);
    m_lstTag->setRootIsDecorated(false);
    m_lstTag->setColumnWidth(0, 120);
    // Lets eventFilter see the keys pressed in the list, where Backspace and Delete remove a tag.
    m_lstTag->installEventFilter(this);
    m_txtTag = named(new QLineEdit(frame), "txtTag");
    // Limits what can be typed or pasted to the length the tag library allows, so a longer tag
    // cannot be entered in this box.
    m_txtTag->setMaxLength(taglib::kMaxTagLength);
    m_txtComment = named(new QLineEdit(frame), "txtComment");
    m_cmdNewTag = pictureButton(frame, "cmdNewTag", QStyle::SP_FileIcon);
    m_cmdEditTag = pictureButton(frame, "cmdEditTag", QStyle::SP_FileDialogDetailedView);
    m_cmdSaveTag = pictureButton(frame, "cmdSaveTag", QStyle::SP_DialogSaveButton);
    m_cmdDelTag = pictureButton(frame, "cmdDelTag", QStyle::SP_TrashIcon);
    m_cmdDefaultTag = named(new QPushButton(frame), "cmdDefaultTag");

    grid->addWidget(m_lstTag, 0, 0, 1, 3);
    grid->addWidget(named(new QLabel(frame), "lblTag"), 1, 0);
    grid->addWidget(m_txtTag, 1, 1, 1, 2);
    grid->addWidget(named(new QLabel(frame), "lblComment"), 2, 0);
    grid->addWidget(m_txtComment, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {m_cmdNewTag, m_cmdEditTag, m_cmdSaveTag, m_cmdDelTag})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_cmdDefaultTag);
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    layout->addWidget(frame);

    for (QLineEdit* box : {m_txtTag, m_txtComment}) {
        // The filter calls tagBoxes_KeyUp on each key release, and textEdited calls it on each
        // edit. One typed character can therefore run it twice, and an arrow key runs it with the
        // text unchanged, so it has to bear repeated calls.
        box->installEventFilter(this);
        // A pasted text counts like a typed one; a tag shown from the list does not.
        connect(box, &QLineEdit::textEdited, this, &FrmOptions::tagBoxes_KeyUp);
    }
    connect(m_lstTag, &QTreeWidget::itemClicked, this, &FrmOptions::lstTag_ItemClick);
    connect(m_cmdNewTag, &QToolButton::clicked, this, &FrmOptions::cmdNewTag_Click);
    connect(m_cmdEditTag, &QToolButton::clicked, this, &FrmOptions::cmdEditTag_Click);
    connect(m_cmdSaveTag, &QToolButton::clicked, this, &FrmOptions::cmdSaveTag_Click);
    connect(m_cmdDelTag, &QToolButton::clicked, this, &FrmOptions::cmdDelTag_Click);
    connect(m_cmdDefaultTag, &QPushButton::clicked, this, &FrmOptions::cmdDefaultTag_Click);
    return page;
}

QWidget* FrmOptions::buildSignTab()
{
    auto* page = named(new QWidget, "tabSign");
    auto* layout = new QVBoxLayout(page);
    m_cmbSignName = named(new QComboBox(page), "cmbSignName");
    layout->addWidget(m_cmbSignName);
    auto* frame = named(new QGroupBox(page), "frSign");
    auto* frameLayout = new QVBoxLayout(frame);
    m_wbViewSign = named(new QWebEngineView(frame), "wbViewSign");
    m_wbViewSign->setMinimumHeight(160);
    frameLayout->addWidget(m_wbViewSign);
    layout->addWidget(frame, 1);

    m_cmdAddSign = pictureButton(page, "cmdAddSign", QStyle::SP_FileIcon);
    m_cmdEditSign = pictureButton(page, "cmdEditSign", QStyle::SP_FileDialogDetailedView);
    m_cmdDelSign = pictureButton(page, "cmdDelSign", QStyle::SP_TrashIcon);
    m_cmdRenSign = pictureButton(page, "cmdRenSign", QStyle::SP_FileDialogInfoView);
    m_cmdDefaultSign = named(new QPushButton(page), "cmdDefaultSign");
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {m_cmdAddSign, m_cmdEditSign, m_cmdDelSign, m_cmdRenSign})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_cmdDefaultSign);
    layout->addLayout(buttons);

    // Fires for a change of index made by the program as well as by the user, so filling or
    // clearing the combo box can run cmbSignName_Click too, unless its signals are blocked.
    connect(m_cmbSignName, &QComboBox::currentIndexChanged, this, &FrmOptions::cmbSignName_Click);
    connect(m_cmdAddSign, &QToolButton::clicked, this, &FrmOptions::cmdAddSign_Click);
    connect(m_cmdEditSign, &QToolButton::clicked, this, &FrmOptions::cmdEditSign_Click);
    connect(m_cmdDelSign, &QToolButton::clicked, this, &FrmOptions::cmdDelSign_Click);
    connect(m_cmdRenSign, &QToolButton::clicked, this, &FrmOptions::cmdRenSign_Click);
    connect(m_cmdDefaultSign, &QPushButton::clicked, this, &FrmOptions::cmdDefaultSign_Click);
    return page;
}

QWidget* FrmOptions::buildSetUpTab()
{
    auto* page = named(new QWidget, "tabSetUp");
    auto* layout = new QVBoxLayout(page);

    auto* smtpRow = new QGridLayout;
    auto* lblDefaultSMTP = named(new QLabel(page), "lblDefaultSMTP");
    m_txtSmtp = named(new QLineEdit(page), "txtSmtp");
    auto* cmdParam = named(new QPushButton(page), "cmdParam1");
    smtpRow->addWidget(lblDefaultSMTP, 0, 0, 1, 2);
    smtpRow->addWidget(m_txtSmtp, 1, 0);
    smtpRow->addWidget(cmdParam, 1, 1);
    layout->addLayout(smtpRow);

    auto* group = named(new QGroupBox(page), "frSendGroupOption");
    auto* grid = new QGridLayout(group);
    m_txtNGroup = named(new QLineEdit(group), "txtNGroup");
    m_txtNGroup->setMaximumWidth(80);
    m_lstIntervalHour = named(new QComboBox(group), "lstIntervalHour");
    m_lstIntervalMin = named(new QComboBox(group), "lstIntervalMin");
    grid->addWidget(named(new QLabel(group), "lblNGroup"), 0, 0);
    grid->addWidget(m_txtNGroup, 0, 1, 1, 4, Qt::AlignLeft);
    grid->addWidget(named(new QLabel(group), "lblNInterval"), 1, 0);
    grid->addWidget(m_lstIntervalHour, 1, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("hr(s)"), group), "Label1"), 1, 2);
    grid->addWidget(m_lstIntervalMin, 1, 3);
    grid->addWidget(named(new QLabel(QStringLiteral("min(s)"), group), "Label2"), 1, 4);
    // The empty sixth column takes the spare width, which keeps the pause lists and their unit
    // labels together on the left.
    grid->setColumnStretch(5, 1);
    layout->addWidget(group);

    m_chkUpdateDataBase = named(new QCheckBox(page), "chkUpdateDataBase");
    m_chkValidateEmail = named(new QCheckBox(page), "chkValidateEmail");
    layout->addWidget(m_chkUpdateDataBase);
    layout->addWidget(m_chkValidateEmail);
    layout->addStretch();

    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch();
    m_cmdApply[1] = named(new QPushButton(page), "cmdApply1");
    applyRow->addWidget(m_cmdApply[1]);
    layout->addLayout(applyRow);

    // A key in either box checks the tab, and so does any other way a text gets there (paste,
    // drop, a value read in): Apply must never be left on for values it would refuse.
    for (QLineEdit* box : {m_txtSmtp, m_txtNGroup}) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, &FrmOptions::CheckSendOptions);
    }
    // The check reads only the two text boxes, so ticking a box turns Apply on if those texts are
    // acceptable and leaves it off if not.
    connect(m_chkUpdateDataBase, &QCheckBox::toggled, this, &FrmOptions::CheckSendOptions);
    connect(m_chkValidateEmail, &QCheckBox::toggled, this, &FrmOptions::CheckSendOptions);
    connect(cmdParam, &QPushButton::clicked, this, [this] { cmdParam_Click(1); });
    connect(m_cmdApply[1], &QPushButton::clicked, this, [this] { cmdApply_Click(1); });
    // As on the general tab, the signals used here (textEdited, activated, clicked) come from the
    // user alone. LoadSendOptions can fill the widgets without marking the tab as changed.
    auto changed = [this] { m_isUnapplied[1] = true; };
    for (QLineEdit* box : {m_txtSmtp, m_txtNGroup})
        connect(box, &QLineEdit::textEdited, this, changed);
    for (QComboBox* list : {m_lstIntervalHour, m_lstIntervalMin})
        connect(list, &QComboBox::activated, this, changed);
    connect(m_chkUpdateDataBase, &QCheckBox::clicked, this, changed);
    connect(m_chkValidateEmail, &QCheckBox::clicked, this, changed);
    return page;
}

void FrmOptions::ApplyLangOptions()
{
    using T = TextBinding::Target;
    // Each row ties an object name to the number of a text and, where it is not the widget's own
    // text, to the place it goes. For tabs and columns the last value is the index: the lstTag row
    // with 235 and 1 sets the heading of the second column. The widgets must have been built and
    // named before this runs.
    applyTexts(this, {
        {"cmdClose", 103, T::Text, true},
        {"cmdApply0", 185},
        {"cmdApply1", 185},
        {"sstabOptions", 228, T::Tab, false, TabGeneral},
        {"sstabOptions", 130, T::Tab, true, TabTags},
        {"sstabOptions", 178, T::Tab, false, TabSign},
        {"sstabOptions", 243, T::Tab, false, TabSetUp},
        {"lblFrom", 140},
        {"lblFromMail", 141},
        {"frHeadDefault", 229},
        {"frOtherOption", 230},
        {"chkIsNotHtml", 231},
        {"chkIsSaveHeader", 232},
        {"lblAdrSendTest", 233},
        {"lblTag", 234},
        {"lstTag", 234, T::Column, false, 0},
        {"lblComment", 235},
        {"lstTag", 235, T::Column, false, 1},
        {"cmdDefaultTag", 239},
        {"frTag", 234},
        {"cmdNewTag", 236, T::ToolTip, true},
        {"cmdEditTag", 237, T::ToolTip, true},
        {"cmdSaveTag", 104, T::ToolTip, true},
        {"cmdDelTag", 238, T::ToolTip, true},
        {"frSign", 247},
        {"cmdAddSign", 236, T::ToolTip, true},
        {"cmdEditSign", 237, T::ToolTip, true},
        {"cmdDelSign", 238, T::ToolTip, true},
        {"cmdDefaultSign", 241},
        {"cmdRenSign", 242, T::ToolTip},
        {"lblDefaultSMTP", 244},
        {"lblNGroup", 245},
        {"lblNInterval", 246},
        {"cmdParam1", 318},
        {"chkUpdateDataBase", 451},
        {"chkValidateEmail", 457},
    });
}

// Fills the window once, at the end of construction. The loaders change widgets only by program,
// so both m_isUnapplied flags are still unset afterwards and Escape closes an untouched window
// without a question.
void FrmOptions::Form_Load()
{
    ApplyLangOptions();
    LoadHeaderOptions();
    LoadSendOptions();
    LoadSignList();
    loadTagList();
    if (m_lstTag->topLevelItemCount() > 0)
        showTag(0);
    // Done after showTag, so the first tag is on show but its boxes start out locked, whatever
    // state showTag left them in.
    m_txtTag->setEnabled(false);
    m_txtComment->setEnabled(false);
    m_cmdDelTag->setEnabled(false);
    // Set outright, since textChanged does not fire when the stored texts are empty like the fresh
    // boxes.
    m_cmdApply[0]->setEnabled(true);
    // Values read in are checked like typed ones: a stored group size of 0 is not applied as is.
    CheckSendOptions();
    // Set last: until then changeEvent ignores activation, so Form_Activate cannot run on a
    // half-filled window.
    m_loaded = true;
}

// Fits a fresh window only: the check boxes are ticked where needed but never unticked, so a
// second call would leave an old tick standing. The HTML box is the reverse of its setting and is
// ticked when g_isHtml is false.
void FrmOptions::LoadHeaderOptions()
{
    const SettingsRecord& s = mdVar();
    m_txtFromName->setText(s.g_strFromName);
    m_txtFromMail->setText(s.g_strFromMail);
    if (!s.g_isHtml)
        m_chkIsNotHtml->setChecked(true);
    if (s.g_isSaveHeader)
        m_chkIsSaveHeader->setChecked(true);
    m_txtSendTestTo->setText(s.g_strSendTestTo);
}

void FrmOptions::LoadSendOptions()
{
    const SettingsRecord& s = mdVar();
    m_txtSmtp->setText(s.g_strSMTP);
    m_txtNGroup->setText(QString::number(s.g_nMailInGroup));
    // Both lists are cleared before they are filled, so a repeated call does not double the
    // entries.
    m_lstIntervalHour->clear();
    m_lstIntervalHour->addItems(options::pauseEntries(options::kLastPauseHour));
    m_lstIntervalMin->clear();
    m_lstIntervalMin->addItems(options::pauseEntries(options::kLastPauseMinute));
    // A stored pause that is not in its list leaves the list without a selection.
    m_lstIntervalHour->setCurrentIndex(m_lstIntervalHour->findText(options::twoDigits(s.g_nHourInterval)));
    // The stored number is looked up by its text, written by the same twoDigits helper as for the
    // hours. findText returns -1 if there is no such entry; the list then shows nothing, and
    // cmdApply_Click passes on an empty optional instead of a number.
    m_lstIntervalMin->setCurrentIndex(m_lstIntervalMin->findText(options::twoDigits(s.g_nMinInterval)));
    m_chkUpdateDataBase->setChecked(s.g_isUpdateDbDuringSending);
    // Only the value 1 ticks the box; 0 and any other number show it unticked.
    m_chkValidateEmail->setChecked(s.g_nEmailValidation == 1);
}

// Picks the page before the window appears, so no other page is seen first. The calls after show()
// bring forward a window that was already open behind others.
void FrmOptions::showOnTab(int tab)
{
    m_sstabOptions->setCurrentIndex(tab);
    show();
    raise();
    activateWindow();
}

// Qt sends ActivationChange both when the window gains and when it loses activation; the
// isActiveWindow test lets only the gain through.
void FrmOptions::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_loaded)
        Form_Activate();
}

// Acts on the release of a key because the box already holds the new text by then. The event
// itself is not swallowed: it goes on to the base class, so the widgets still handle it as usual.
bool FrmOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        if (watched == m_txtSmtp || watched == m_txtNGroup) {
            CheckSendOptions();
        } else if (watched == m_txtTag || watched == m_txtComment) {
            tagBoxes_KeyUp();
        } else if (watched == m_lstTag) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // An empty list has no tag to delete, so the key is ignored there.
            if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && m_lstTag->topLevelItemCount() > 0)
                cmdDelTag_Click();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs each time the window becomes active, so the signature list is read again whenever the user
// comes back to it. The lock, in contrast, is applied once in the life of the window.
void FrmOptions::Form_Activate()
{
    LoadSignList();
    if (mdVar().g_isIntegration && !m_integrationLocked)
        lockForIntegration();
}

// Takes the sender boxes, the test address and the set-up tab out of the user's hands. Nothing
// here undoes it. The flag must keep it to one run, because the note is appended to the text
// already in the boxes and a second run would add it again.
void FrmOptions::lockForIntegration()
{
    m_integrationLocked = true;
    m_sstabOptions->setTabEnabled(TabSetUp, false);
    m_lblFrom->setEnabled(false);
    m_lblFromMail->setEnabled(false);
    const QString note = " <" + LoadResString(453) + ">";
    for (QLineEdit* box : {m_txtFromName, m_txtFromMail}) {
        box->setEnabled(false);
        box->setText(box->text() + note);
        QPalette p = box->palette();
        // Paints the locked boxes in the button colour, so they no longer look like fields to type
        // in.
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        box->setPalette(p);
    }
    m_lblAdrSendTest->hide();
    m_txtSendTestTo->hide();
}

// Index 0 applies the general tab, 1 the set-up tab, matching the indexes of m_cmdApply and
// m_isUnapplied. mdVar() gives a reference, so the rules change the shared record itself. The
// general values are taken without a check, while applySendOptions can turn the others down.
void FrmOptions::cmdApply_Click(int index)
{
    SettingsRecord& s = mdVar();
    if (index == 0) {
        options::applyHeaderOptions(s, {m_txtFromName->text(), m_txtFromMail->text(),
                                        m_chkIsNotHtml->isChecked(), m_chkIsSaveHeader->isChecked(),
                                        m_txtSendTestTo->text()});
        m_cmdApply[0]->setEnabled(false);
        m_isUnapplied[0] = false;
        return;
    }
    // Turns a list's position into an optional number: the first entry gives 0, the fourth gives
    // 3, and a list without a selection (-1) gives no value, so that -1 never gets through as a
    // pause.
    auto selection = [](const QComboBox* list) {
        return list->currentIndex() < 0 ? std::nullopt : std::optional<int>(list->currentIndex());
    };
    // The values are matched to the fields by position, and the minutes come before the hours.
    // Both have the same type, so swapping them would compile without a word and exchange the two
    // pauses.
    const options::SendOptions o{m_txtSmtp->text(),
                                 m_txtNGroup->text(),
                                 selection(m_lstIntervalMin),
                                 selection(m_lstIntervalHour),
                                 m_chkUpdateDataBase->isChecked(),
                                 m_chkValidateEmail->isChecked()};
    if (!options::applySendOptions(s, o)) {
        // On refusal the button is set again from the current texts, and the flag stays as it was,
        // so Escape still asks about the changes.
        CheckSendOptions();
        return;
    }
    {
        // Show what was stored: the host without the blanks around it.
        const QSignalBlocker block(m_txtSmtp);
        m_txtSmtp->setText(s.g_strSMTP);
    }
    m_cmdApply[1]->setEnabled(false);
    m_isUnapplied[1] = false;
}

// Called for Escape only when the focused widget has left the key unhandled; an open drop-down
// list, for instance, closes itself first. A plain QWidget does nothing on Escape, unlike a
// dialog, so it is handled here.
void FrmOptions::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        escapePressed();
    else
        QWidget::keyPressEvent(event);
}

// Asks only if one of the flags is set, as the Apply button of the general tab is on right after
// loading and says nothing about changes. Any answer other than Yes keeps the window open with the
// edits in place.
void FrmOptions::escapePressed()
{
    if ((m_isUnapplied[0] || m_isUnapplied[1]) &&
        Prompter::ask(QStringLiteral("Some changes have not been applied.\r\nClose the options and drop them ?"),
                      Prompter::Buttons::YesNo, Prompter::Icon::Question,
                      LoadResString(216)) != Prompter::Answer::Yes)
        return;
    close();
}

// The one place that decides from the texts whether the set-up tab can be applied. It stores
// nothing and can be called at any time once the tab has been built.
void FrmOptions::CheckSendOptions()
{
    m_cmdApply[1]->setEnabled(options::CheckSendOptions(m_txtSmtp->text(), m_txtNGroup->text()));
}

// Hands over the main window rather than this one, which is deleted when it closes. The button on
// the set-up tab passes 1, so showInstance gets false.
void FrmOptions::cmdParam_Click(int index)
{
    FrmParamPop::showInstance(parentWidget(), index == 0);
}

} // namespace lw
