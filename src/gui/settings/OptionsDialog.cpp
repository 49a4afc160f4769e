/*
 * Builds the options window in code, fills it from the settings record and writes the General and
 * Set-up tabs back through their Apply buttons. The constructor creates the controls first and
 * then loads them; object names given while building are the keys by which the texts are attached
 * afterwards. Two states are kept apart for each of these tabs: whether Apply is enabled, and
 * whether the user has changed something by hand, which Escape asks about. Becoming the active
 * window reloads the signature list and, in integration mode, locks some of the fields once.
 */
#include "settings/OptionsDialog.h"

#include "common/NamedWidget.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "common/ThemeIcon.h"
#include "settings/SmtpAccountDialog.h"
#include "settings/OptionsRules.h"
#include "settings/SettingsRecord.h"
#include "settings/TagLibrary.h"
#include "shell/MainWindow.h"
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
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace lw {
namespace {

using text::loadText;

// The style's own pictures for these are pale grey drawings that look the same whether the
// button works or not: full-colour ones grey out visibly when the button is disabled.
QToolButton* pictureButton(QWidget* parent, const char* name, const char* themeName, const char* bundledName)
{
    // The object name is more than a label for debugging: retranslateUi refers to these buttons by
    // it to give them their tooltips.
    auto* button = named(new QToolButton(parent), name);
    button->setIcon(themeIcon(QString::fromLatin1(themeName), QString::fromLatin1(bundledName)));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(false);
    return button;
}

} // namespace

OptionsDialog::OptionsDialog(MainWindow* mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmOptions"));
    // Closing destroys the window together with its unapplied values, so nothing typed here
    // carries over to the next opening.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Options"));
    m_signaturePaths = QStringList(5, QString());
    // The controls must exist before load, which writes into them without checking for null. The
    // connections are made while building, so loading already triggers the handlers that react to
    // changes made by code.
    buildControls();
    load();
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::buildControls()
{
    auto* root = new QVBoxLayout(this);
    m_tabs = named(new QTabWidget(this), "sstabOptions");
    // The order of these four calls fixes the tab indexes. It has to match the Tab constants,
    // which showOnTab's callers, retranslateUi and lockForIntegration rely on. The titles are
    // empty until retranslateUi sets them.
    m_tabs->addTab(buildGeneralTab(), QString());
    m_tabs->addTab(buildTagsTab(), QString());
    m_tabs->addTab(buildSignTab(), QString());
    m_tabs->addTab(buildSetUpTab(), QString());
    root->addWidget(m_tabs, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    m_closeButton = named(new QPushButton(this), "cmdClose");
    bottom->addWidget(m_closeButton);
    root->addLayout(bottom);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    resize(620, 460);
}

QWidget* OptionsDialog::buildGeneralTab()
{
    // The page is created without a parent; QTabWidget::addTab takes ownership of it when
    // buildControls adds it.
    auto* page = named(new QWidget, "tabGeneral");
    auto* layout = new QVBoxLayout(page);

    auto* header = named(new QGroupBox(page), "frHeadDefault");
    auto* grid = new QGridLayout(header);
    m_fromLabel = named(new QLabel(header), "lblFrom");
    m_fromNameEdit = named(new QLineEdit(header), "txtFromName");
    m_fromMailLabel = named(new QLabel(header), "lblFromMail");
    m_fromMailEdit = named(new QLineEdit(header), "txtFromMail");
    grid->addWidget(m_fromLabel, 0, 0);
    grid->addWidget(m_fromNameEdit, 0, 1);
    grid->addWidget(m_fromMailLabel, 1, 0);
    grid->addWidget(m_fromMailEdit, 1, 1);
    layout->addWidget(header);

    auto* other = named(new QGroupBox(page), "frOtherOption");
    auto* otherLayout = new QGridLayout(other);
    m_plainTextCheck = named(new QCheckBox(other), "chkIsNotHtml");
    m_saveHeaderCheck = named(new QCheckBox(other), "chkIsSaveHeader");
    m_testAddressLabel = named(new QLabel(other), "lblAdrSendTest");
    m_testAddressEdit = named(new QLineEdit(other), "txtSendTestTo");
    otherLayout->addWidget(m_plainTextCheck, 0, 0, 1, 2);
    otherLayout->addWidget(m_saveHeaderCheck, 1, 0, 1, 2);
    otherLayout->addWidget(m_testAddressLabel, 2, 0);
    otherLayout->addWidget(m_testAddressEdit, 2, 1);
    layout->addWidget(other);
    layout->addStretch();

    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch();
    m_applyButton[0] = named(new QPushButton(page), "cmdApply0");
    applyRow->addWidget(m_applyButton[0]);
    layout->addLayout(applyRow);

    // Apply is enabled on textChanged, which also fires when code sets a text. The flag for
    // unapplied changes below uses textEdited, which fires only for the user's own editing, so
    // filling the boxes does not make Escape ask a question.
    auto enableApply = [this] { m_applyButton[0]->setEnabled(true); };
    connect(m_plainTextCheck, &QCheckBox::clicked, this, enableApply);
    connect(m_saveHeaderCheck, &QCheckBox::clicked, this, enableApply);
    for (QLineEdit* box : {m_fromNameEdit, m_fromMailEdit, m_testAddressEdit})
        connect(box, &QLineEdit::textChanged, this, enableApply);
    // What the user changes by hand is not stored before Apply.
    auto changed = [this] { m_unapplied[0] = true; };
    // QCheckBox::clicked is not emitted by setChecked, so ticking a box while loading does not
    // count as a change by hand.
    connect(m_plainTextCheck, &QCheckBox::clicked, this, changed);
    connect(m_saveHeaderCheck, &QCheckBox::clicked, this, changed);
    for (QLineEdit* box : {m_fromNameEdit, m_fromMailEdit, m_testAddressEdit})
        connect(box, &QLineEdit::textEdited, this, changed);
    connect(m_applyButton[0], &QPushButton::clicked, this, [this] { apply(0); });
    return page;
}

QWidget* OptionsDialog::buildTagsTab()
{
    auto* page = named(new QWidget, "tabTags");
    auto* layout = new QVBoxLayout(page);
    auto* frame = named(new QGroupBox(page), "frTag");
    auto* grid = new QGridLayout(frame);
    m_tagList = named(new QTreeWidget(frame), "lstTag");
    m_tagList->setColumnCount(2);
    m_tagList->setRootIsDecorated(false);
    m_tagList->setColumnWidth(0, 120);
    // The filter lets the window see key releases in the list, where Backspace and Delete remove
    // the current tag.
    m_tagList->installEventFilter(this);
    m_tagEdit = named(new QLineEdit(frame), "txtTag");
    // The limit comes from the tag library, so the box does not accept typing beyond the length
    // declared there.
    m_tagEdit->setMaxLength(taglib::kMaxTagLength);
    m_commentEdit = named(new QLineEdit(frame), "txtComment");
    m_newTagButton = pictureButton(frame, "cmdNewTag", "document-new", "document-new");
    m_editTagButton = pictureButton(frame, "cmdEditTag", "document-edit", "document-sign");
    m_saveTagButton = pictureButton(frame, "cmdSaveTag", "document-save", "document-save");
    m_deleteTagButton = pictureButton(frame, "cmdDelTag", "edit-delete", "edit-delete");
    m_defaultTagButton = named(new QPushButton(frame), "cmdDefaultTag");

    grid->addWidget(m_tagList, 0, 0, 1, 3);
    // The label needs no member: it is only reached again by its object name, when retranslateUi
    // sets its text. The same goes for the other unnamed-in-code labels on these pages.
    grid->addWidget(named(new QLabel(frame), "lblTag"), 1, 0);
    grid->addWidget(m_tagEdit, 1, 1, 1, 2);
    grid->addWidget(named(new QLabel(frame), "lblComment"), 2, 0);
    grid->addWidget(m_commentEdit, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {m_newTagButton, m_editTagButton, m_saveTagButton, m_deleteTagButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_defaultTagButton);
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    layout->addWidget(frame);

    for (QLineEdit* box : {m_tagEdit, m_commentEdit}) {
        // Key releases reach onTagBoxesEdited through the filter and other edits through
        // textEdited. One keystroke may therefore call it twice, so it should stay cheap and give
        // the same result when repeated.
        box->installEventFilter(this);
        // A pasted text counts like a typed one; a tag shown from the list does not.
        connect(box, &QLineEdit::textEdited, this, &OptionsDialog::onTagBoxesEdited);
    }
    connect(m_tagList, &QTreeWidget::itemClicked, this, &OptionsDialog::onTagClicked);
    connect(m_newTagButton, &QToolButton::clicked, this, &OptionsDialog::newTag);
    connect(m_editTagButton, &QToolButton::clicked, this, &OptionsDialog::editTag);
    connect(m_saveTagButton, &QToolButton::clicked, this, &OptionsDialog::saveTag);
    connect(m_deleteTagButton, &QToolButton::clicked, this, &OptionsDialog::deleteTag);
    connect(m_defaultTagButton, &QPushButton::clicked, this, &OptionsDialog::restoreDefaultTags);
    return page;
}

QWidget* OptionsDialog::buildSignTab()
{
    auto* page = named(new QWidget, "tabSign");
    auto* layout = new QVBoxLayout(page);
    m_signatureCombo = named(new QComboBox(page), "cmbSignName");
    layout->addWidget(m_signatureCombo);
    auto* frame = named(new QGroupBox(page), "frSign");
    auto* frameLayout = new QVBoxLayout(frame);
    m_signaturePreview = named(new QWebEngineView(frame), "wbViewSign");
    m_signaturePreview->setMinimumHeight(160);
    frameLayout->addWidget(m_signaturePreview);
    // The stretch factor gives the preview all the spare height, while the list above and the
    // buttons below keep their natural size.
    layout->addWidget(frame, 1);

    m_addSignatureButton = pictureButton(page, "cmdAddSign", "document-new", "document-new");
    m_editSignatureButton = pictureButton(page, "cmdEditSign", "document-edit", "document-sign");
    m_deleteSignatureButton = pictureButton(page, "cmdDelSign", "edit-delete", "edit-delete");
    m_renameSignatureButton = pictureButton(page, "cmdRenSign", "edit-rename", "format-text-color");
    m_defaultSignatureButton = named(new QPushButton(page), "cmdDefaultSign");
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {m_addSignatureButton, m_editSignatureButton, m_deleteSignatureButton, m_renameSignatureButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_defaultSignatureButton);
    layout->addLayout(buttons);

    // currentIndexChanged fires for selections made by code as well as by the user. Code that
    // refills this list has to block the signals if it does not want the handler run for each
    // intermediate selection.
    connect(m_signatureCombo, &QComboBox::currentIndexChanged, this, &OptionsDialog::onSignatureChosen);
    connect(m_addSignatureButton, &QToolButton::clicked, this, &OptionsDialog::addSignature);
    connect(m_editSignatureButton, &QToolButton::clicked, this, &OptionsDialog::editSignature);
    connect(m_deleteSignatureButton, &QToolButton::clicked, this, &OptionsDialog::deleteSignature);
    connect(m_renameSignatureButton, &QToolButton::clicked, this, &OptionsDialog::renameSignature);
    connect(m_defaultSignatureButton, &QPushButton::clicked, this, &OptionsDialog::makeSignatureDefault);
    return page;
}

QWidget* OptionsDialog::buildSetUpTab()
{
    auto* page = named(new QWidget, "tabSetUp");
    auto* layout = new QVBoxLayout(page);

    auto* smtpRow = new QGridLayout;
    auto* lblDefaultSMTP = named(new QLabel(page), "lblDefaultSMTP");
    m_smtpServerEdit = named(new QLineEdit(page), "txtSmtp");
    auto* cmdParam = named(new QPushButton(page), "cmdParam1");
    smtpRow->addWidget(lblDefaultSMTP, 0, 0, 1, 2);
    smtpRow->addWidget(m_smtpServerEdit, 1, 0);
    smtpRow->addWidget(cmdParam, 1, 1);
    layout->addLayout(smtpRow);

    auto* group = named(new QGroupBox(page), "frSendGroupOption");
    auto* grid = new QGridLayout(group);
    m_groupSizeEdit = named(new QLineEdit(group), "txtNGroup");
    m_groupSizeEdit->setMaximumWidth(80);
    m_hourIntervalCombo = named(new QComboBox(group), "lstIntervalHour");
    m_minuteIntervalCombo = named(new QComboBox(group), "lstIntervalMin");
    grid->addWidget(named(new QLabel(group), "lblNGroup"), 0, 0);
    grid->addWidget(m_groupSizeEdit, 0, 1, 1, 4, Qt::AlignLeft);
    grid->addWidget(named(new QLabel(group), "lblNInterval"), 1, 0);
    grid->addWidget(m_hourIntervalCombo, 1, 1);
    grid->addWidget(named(new QLabel(QStringLiteral("hr(s)"), group), "Label1"), 1, 2);
    grid->addWidget(m_minuteIntervalCombo, 1, 3);
    grid->addWidget(named(new QLabel(QStringLiteral("min(s)"), group), "Label2"), 1, 4);
    grid->setColumnStretch(5, 1);
    layout->addWidget(group);

    m_updateDatabaseCheck = named(new QCheckBox(page), "chkUpdateDataBase");
    m_validateEmailCheck = named(new QCheckBox(page), "chkValidateEmail");
    layout->addWidget(m_updateDatabaseCheck);
    layout->addWidget(m_validateEmailCheck);
    layout->addStretch();

    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch();
    m_applyButton[1] = named(new QPushButton(page), "cmdApply1");
    applyRow->addWidget(m_applyButton[1]);
    layout->addLayout(applyRow);

    // A key in either box checks the tab, and so does any other way a text gets there (paste,
    // drop, a value read in): Apply must never be left on for values it would refuse.
    for (QLineEdit* box : {m_smtpServerEdit, m_groupSizeEdit}) {
        // The filter repeats the check on each key release, in addition to textChanged below. The
        // check only reads the two boxes and sets the button, so running it twice does no harm.
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, &OptionsDialog::validateSendOptions);
    }
    // After a successful Apply the button is off; toggling either check box runs the check again
    // and turns it back on if the two texts are acceptable.
    connect(m_updateDatabaseCheck, &QCheckBox::toggled, this, &OptionsDialog::validateSendOptions);
    connect(m_validateEmailCheck, &QCheckBox::toggled, this, &OptionsDialog::validateSendOptions);
    connect(cmdParam, &QPushButton::clicked, this, [this] { openAccountWindow(1); });
    connect(m_applyButton[1], &QPushButton::clicked, this, [this] { apply(1); });
    auto changed = [this] { m_unapplied[1] = true; };
    for (QLineEdit* box : {m_smtpServerEdit, m_groupSizeEdit})
        connect(box, &QLineEdit::textEdited, this, changed);
    // activated is emitted only when the user picks an entry, so the clear, refill and selection
    // in loadSendOptions do not mark the tab as changed.
    for (QComboBox* list : {m_hourIntervalCombo, m_minuteIntervalCombo})
        connect(list, &QComboBox::activated, this, changed);
    connect(m_updateDatabaseCheck, &QCheckBox::clicked, this, changed);
    connect(m_validateEmailCheck, &QCheckBox::clicked, this, changed);
    return page;
}

void OptionsDialog::retranslateUi()
{
    using T = TextBinding::Target;
    // Each row ties an object name to a text number, with an optional target such as a tooltip, a
    // tab title or a column header. The last number is the tab or column index, so sstabOptions
    // and lstTag appear once for each tab or column. A control renamed in a build method must be
    // renamed here too.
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

// Fills the tabs in one pass. The texts come first, then the settings, then the two lists; the tag
// list must be loaded before its first row can be shown.
void OptionsDialog::load()
{
    retranslateUi();
    loadHeaderOptions();
    loadSendOptions();
    loadSignatureList();
    loadTagList();
    if (m_tagList->topLevelItemCount() > 0)
        showTag(0);
    // The boxes start locked, so the tag shown first can be read but not typed over.
    m_tagEdit->setEnabled(false);
    m_commentEdit->setEnabled(false);
    m_deleteTagButton->setEnabled(false);
    // The General tab's Apply starts enabled whether or not filling the boxes raised a change
    // signal; setting a text equal to the one already there raises none.
    m_applyButton[0]->setEnabled(true);
    // Values read in are checked like typed ones: a stored group size of 0 is not applied as is.
    validateSendOptions();
    // Set last, because changeEvent ignores activations until this is true and so cannot reload
    // the signature list while loading is still under way.
    m_loaded = true;
}

void OptionsDialog::loadHeaderOptions()
{
    const SettingsRecord& s = appSettings();
    m_fromNameEdit->setText(s.m_fromName);
    m_fromMailEdit->setText(s.m_fromMail);
    // The check box has the opposite sense of the setting: it is ticked when m_html is false. Both
    // boxes are only ever ticked here, never cleared, which works because load runs once on newly
    // built, unticked boxes.
    if (!s.m_html)
        m_plainTextCheck->setChecked(true);
    if (s.m_saveHeader)
        m_saveHeaderCheck->setChecked(true);
    m_testAddressEdit->setText(s.m_sendTestTo);
}

void OptionsDialog::loadSendOptions()
{
    const SettingsRecord& s = appSettings();
    m_smtpServerEdit->setText(s.m_smtpServer);
    m_groupSizeEdit->setText(QString::number(s.m_mailsPerGroup));
    // Clearing first keeps the entries from doubling if the options are loaded more than once.
    m_hourIntervalCombo->clear();
    m_hourIntervalCombo->addItems(options::pauseEntries(options::kLastPauseHour));
    m_minuteIntervalCombo->clear();
    m_minuteIntervalCombo->addItems(options::pauseEntries(options::kLastPauseMinute));
    // A stored pause that is not in its list leaves the list without a selection.
    m_hourIntervalCombo->setCurrentIndex(m_hourIntervalCombo->findText(options::twoDigits(s.m_hourInterval)));
    // findText gives -1 when no entry matches, and setCurrentIndex(-1) means no selection. apply
    // then passes on an empty value for that list instead of a number.
    m_minuteIntervalCombo->setCurrentIndex(m_minuteIntervalCombo->findText(options::twoDigits(s.m_minInterval)));
    m_updateDatabaseCheck->setChecked(s.m_updateDatabaseWhileSending);
    // The setting is a number, not a flag: only 1 ticks the box, and any other value shows as
    // unticked.
    m_validateEmailCheck->setChecked(s.m_emailValidation == 1);
}

void OptionsDialog::showOnTab(int tab)
{
    // The tab is chosen before the window is shown, so it does not first appear on another one.
    // The index is one of the Tab constants.
    m_tabs->setCurrentIndex(tab);
    show();
    raise();
    activateWindow();
}

void OptionsDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // ActivationChange arrives both when the window gains and when it loses activation;
    // isActiveWindow keeps only the first case.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_loaded)
        onActivated();
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The release is used rather than the press because by then the box has already taken in the
    // character, so the checks read the new text.
    if (event->type() == QEvent::KeyRelease) {
        if (watched == m_smtpServerEdit || watched == m_groupSizeEdit) {
            validateSendOptions();
        } else if (watched == m_tagEdit || watched == m_commentEdit) {
            onTagBoxesEdited();
        } else if (watched == m_tagList) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The count test keeps the keys from starting a deletion in an empty list.
            if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && m_tagList->topLevelItemCount() > 0)
                deleteTag();
        }
    }
    // The event is passed on to the base class in every case, so the watched control still handles
    // its keys as usual.
    return QWidget::eventFilter(watched, event);
}

void OptionsDialog::onActivated()
{
    // Signatures are edited in windows of their own, so names and files may have changed while
    // this window was in the background.
    loadSignatureList();
    if (appSettings().m_integration && !m_integrationLocked)
        lockForIntegration();
}

void OptionsDialog::lockForIntegration()
{
    // Set so that onActivated does not lock again at the next activation; a second run would
    // append the note to the name and address once more.
    m_integrationLocked = true;
    m_tabs->setTabEnabled(TabSetUp, false);
    m_fromLabel->setEnabled(false);
    m_fromMailLabel->setEnabled(false);
    const QString note = " <" + loadText(453) + ">";
    for (QLineEdit* box : {m_fromNameEdit, m_fromMailEdit}) {
        box->setEnabled(false);
        // A box holding "Sales" then reads "Sales <note>", with text 453 as the note. setText does
        // not emit textEdited, so this does not count as a change by the user.
        box->setText(box->text() + note);
        // The palette is a copy, so it has to be set back after the change. Giving the background
        // the button colour makes the box look like part of the window and not like a field to
        // fill in.
        QPalette p = box->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        box->setPalette(p);
    }
    m_testAddressLabel->hide();
    m_testAddressEdit->hide();
}

// Index 0 stores the General tab and 1 the Set-up tab, matching the buttons and the flags in
// m_unapplied. Only the Set-up tab can be refused.
void OptionsDialog::apply(int index)
{
    SettingsRecord& s = appSettings();
    if (index == 0) {
        options::applyHeaderOptions(s, {m_fromNameEdit->text(), m_fromMailEdit->text(),
                                        m_plainTextCheck->isChecked(), m_saveHeaderCheck->isChecked(),
                                        m_testAddressEdit->text()});
        // Both states are reset together: the button stays off until the next change signal, and
        // Escape no longer asks about this tab.
        m_applyButton[0]->setEnabled(false);
        m_unapplied[0] = false;
        return;
    }
    auto selection = [](const QComboBox* list) {
        // The row number itself is the value, so row 3 gives 3. No selection gives an empty
        // optional and not -1, which keeps a missing pause distinct from a pause of 0.
        return list->currentIndex() < 0 ? std::nullopt : std::optional<int>(list->currentIndex());
    };
    // The fields are filled by position, with minutes before hours. Both have the same type, so
    // swapping them would still compile and would exchange the two pauses.
    const options::SendOptions o{m_smtpServerEdit->text(),
                                 m_groupSizeEdit->text(),
                                 selection(m_minuteIntervalCombo),
                                 selection(m_hourIntervalCombo),
                                 m_updateDatabaseCheck->isChecked(),
                                 m_validateEmailCheck->isChecked()};
    QString problem;
    // A refusal may come without a message, in which case no box is shown. The flag for unapplied
    // changes stays set, so Escape still asks, and the Apply button is set again from the current
    // texts.
    if (!options::applySendOptions(s, o, &problem)) {
        if (!problem.isEmpty())
            Prompter::tell(problem, Prompter::Icon::Exclamation, windowTitle());
        validateSendOptions();
        return;
    }
    {
        // Show what was stored: the host without the blanks around it.
        const QSignalBlocker block(m_smtpServerEdit);
        // With signals blocked, putting the stored text back does not run the check, which would
        // enable Apply again for a value that has just been stored.
        m_smtpServerEdit->setText(s.m_smtpServer);
    }
    m_applyButton[1]->setEnabled(false);
    m_unapplied[1] = false;
}

void OptionsDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape arrives here only if the control with the focus did not use it. Other keys go to the
    // base class so that their normal handling is kept.
    if (event->key() == Qt::Key_Escape)
        escapePressed();
    else
        QWidget::keyPressEvent(event);
}

void OptionsDialog::escapePressed()
{
    // Only the two tabs with an Apply button are counted. Any answer but Yes keeps the window and
    // its values; with nothing unapplied the condition stops early and the window closes without a
    // question.
    if ((m_unapplied[0] || m_unapplied[1]) &&
        Prompter::ask(QStringLiteral("Some changes have not been applied.\r\nClose the options and drop them ?"),
                      Prompter::Buttons::YesNo, Prompter::Icon::Question,
                      loadText(216)) != Prompter::Answer::Yes)
        return;
    close();
}

void OptionsDialog::validateSendOptions()
{
    // The qualified name is needed: without options:: the call would look up this method itself.
    // Only the two texts decide, so the result says whether the values are acceptable, not whether
    // anything has changed.
    m_applyButton[1]->setEnabled(options::validateSendOptions(m_smtpServerEdit->text(), m_groupSizeEdit->text()));
}

void OptionsDialog::openAccountWindow(int index)
{
    // The account window gets this window's parent and not this window, so closing the options
    // does not destroy it along with them. The second argument is true only for index 0; the
    // Set-up tab's button passes 1.
    SmtpAccountDialog::showInstance(parentWidget(), index == 0);
}

} // namespace lw
