/*
 * Drives a modeless find and replace window over the body of one mail document. showFor() takes
 * the document and mode, runs load() if the window had been closed, and lays out the controls;
 * from then on the edit boxes, direction list and case box feed a BodySearch as they change. The
 * buttons fetch the current body, ask the BodySearch for a match or a replacement, and apply the
 * answer to the document. Finishing the dialog clears m_loaded, which makes the next showFor() or
 * findNext() load the starting state again.
 */
#include "document/FindReplaceWindow.h"

#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "common/WindowStacking.h"
#include "document/MailDocumentWindow.h"
#include "text/AccessKeys.h"
#include "text/TextTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lw {

using text::loadText;

FindReplaceWindow::FindReplaceWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFindReplace"));
    setModal(false);
    buildControls();
    // Closing by Cancel, Escape or the close box unloads the window: the next opening, or Find
    // next, starts afresh.
    connect(this, &QDialog::finished, this, [this] { m_loaded = false; });
}

FindReplaceWindow::~FindReplaceWindow() = default;

void FindReplaceWindow::buildControls()
{
    auto* grid = new QGridLayout(this);
    // The window takes its size from the layout, so it grows and shrinks as updateMode() shows and
    // hides the replace controls.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    m_findLabel = new QLabel(this);
    m_findLabel->setObjectName(QStringLiteral("lblFind"));
    m_findEdit = new QLineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("txtWordFind"));
    m_findEdit->setMinimumWidth(260);
    m_replaceLabel = new QLabel(this);
    m_replaceLabel->setObjectName(QStringLiteral("lblReplace"));
    m_replaceEdit = new QLineEdit(this);
    m_replaceEdit->setObjectName(QStringLiteral("txtWordReplace"));
    m_directionLabel = new QLabel(this);
    m_directionLabel->setObjectName(QStringLiteral("lblDirection"));
    m_directionList = new QComboBox(this);
    m_directionList->setObjectName(QStringLiteral("cmbDirection"));
    m_caseCheck = new QCheckBox(this);
    m_caseCheck->setObjectName(QStringLiteral("chkCompareText"));

    auto makeButton = [this](const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    m_findButton = makeButton("cmdFind");
    m_findButton->setDefault(true);
    m_replaceButton = makeButton("cmdReplace");
    m_replaceAllButton = makeButton("cmdReplaceAll");
    m_cancelButton = makeButton("cmdCancel");

    grid->addWidget(m_findLabel, 0, 0);
    grid->addWidget(m_findEdit, 0, 1);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(m_replaceEdit, 1, 1);
    grid->addWidget(m_directionLabel, 2, 0);
    grid->addWidget(m_directionList, 2, 1, Qt::AlignLeft);
    grid->addWidget(m_caseCheck, 3, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_findButton, m_replaceButton, m_replaceAllButton, m_cancelButton})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 5, 1, Qt::AlignTop);
    grid->setRowStretch(4, 1);

    // textChanged also fires for setText(), so the selection that load() puts in the box reaches
    // the search; textEdited below fires for the user's own edits alone.
    connect(m_findEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_search.setSearchText(text); });
    // Every key typed into the search text lays the mode out again, which also gives the
    // replace buttons back after Replace all.
    connect(m_findEdit, &QLineEdit::textEdited, this, [this] { updateMode(); });
    connect(m_replaceEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_search.setReplacement(text); });
    // activated and clicked stay silent when code sets the controls, so load() can reset both and
    // then has to tell the search itself.
    connect(m_directionList, &QComboBox::activated, this, [this] { onDirectionChosen(); });
    connect(m_caseCheck, &QCheckBox::clicked, this, [this] { onCaseToggled(); });
    connect(m_findButton, &QPushButton::clicked, this, &FindReplaceWindow::findNext);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindReplaceWindow::replace);
    connect(m_replaceAllButton, &QPushButton::clicked, this, &FindReplaceWindow::replaceAll);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FindReplaceWindow::showFor(MailDocumentWindow* document, bool replaceMode)
{
    m_document = document;
    m_replaceMode = replaceMode;
    // The document must be stored by now: load() takes the body's length and selection from it.
    if (!m_loaded)
        load();
    updateMode();
    show();
    raise();
    activateWindow();
    m_findEdit->setFocus();
}

void FindReplaceWindow::load()
{
    applyTexts(this, {
                         {nullptr, 219, TextBinding::Target::WindowTitle},
                         {"lblFind", 220},
                         {"lblReplace", 221},
                         {"lblDirection", 223},
                     });
    m_directionList->clear();
    // The order is fixed by onDirectionChosen(), where index 0 means Down and index 1 means Up.
    m_directionList->addItems({loadText(226), loadText(225)});
    m_directionList->setCurrentIndex(0);
    m_search.restart(BodySearch::Direction::Down, bodyLength());
    setWindowOnTop(this);
    QString selected;
    if (m_document)
        selected =
            m_document->bodyText().mid(m_document->bodySelectionStart(), m_document->bodySelectionLength());
    m_findEdit->setText(selected);
    m_caseCheck->setChecked(false);
    m_search.setCaseSensitive(false, bodyLength());
    m_loaded = true;
}

void FindReplaceWindow::updateMode()
{
    // In find mode the label text doubles as the button caption once its " :" is cut, so "Word :"
    // would become "Word". showMatch() later changes the caption to text 227, and updateMode()
    // puts the mode's own caption back.
    m_findCaption = m_replaceMode ? loadText(227) : QString(loadText(220)).remove(QStringLiteral(" :"));
    m_replaceAllButton->setVisible(m_replaceMode);
    m_replaceLabel->setVisible(m_replaceMode);
    m_replaceEdit->setVisible(m_replaceMode);
    m_replaceButton->setEnabled(true);
    m_replaceAllButton->setEnabled(true);
    applyCaptions();
}

void FindReplaceWindow::applyCaptions()
{
    // The captions that bring their own access key go first, so the others keep clear of them.
    QString taken;
    // taken grows with each button: the key found in one marked caption is passed to
    // withAccessKey() for the next. A caption without a key adds nothing.
    auto put = [&taken](QAbstractButton* button, const QString& caption) {
        const QString marked = text::withAccessKey(caption, taken);
        button->setText(marked);
        const QChar key = text::accessKeyOf(marked);
        if (!key.isNull())
            taken += key;
    };
    put(m_replaceButton, loadText(117));
    put(m_cancelButton, loadText(186));
    put(m_findButton, m_findCaption);
    put(m_replaceAllButton, loadText(224));
    put(m_caseCheck, loadText(222));
}

// m_document is a QPointer and turns null when the document is destroyed, which gives a length of
// 0 here.
qsizetype FindReplaceWindow::bodyLength() const
{
    return m_document ? m_document->bodyText().size() : 0;
}

void FindReplaceWindow::onDirectionChosen()
{
    m_search.restart(m_directionList->currentIndex() == 1 ? BodySearch::Direction::Up
                                                          : BodySearch::Direction::Down,
                     bodyLength());
    updateMode();
}

void FindReplaceWindow::onCaseToggled()
{
    m_search.setCaseSensitive(m_caseCheck->isChecked(), bodyLength());
    updateMode();
}

void FindReplaceWindow::findNext()
{
    if (!m_document)
        return;
    // load() may fill the search text from the body's selection, so it has to run before the test
    // for an empty text.
    if (!m_loaded)
        load();
    if (m_search.searchText().isEmpty())
        return;
    const BodySearch::Range match = m_search.findNext(m_document->bodyText());
    if (!match.isValid()) {
        tellNoMatch();
        return;
    }
    showMatch(match);
}

// Uses m_document unchecked; findNext() and replace() have both tested it before they get here.
void FindReplaceWindow::showMatch(const BodySearch::Range& match)
{
    m_document->setBodySelection(int(match.start), int(match.length));
    m_document->focusBody();
    m_findCaption = loadText(227);
    applyCaptions();
}

void FindReplaceWindow::tellNoMatch()
{
    Prompter::tell(loadText(301), Prompter::Icon::None);
}

// In find mode the first press only brings up the replace controls; the body is left as it is
// until the next press.
void FindReplaceWindow::replace()
{
    if (!m_replaceMode) {
        m_replaceMode = true;
        updateMode();
        return;
    }
    if (!m_document)
        return;
    using Kind = BodySearch::ReplaceStep::Kind;
    const BodySearch::ReplaceStep step = m_search.replaceSelection(
        m_document->bodyText(), m_document->bodySelectionStart(), m_document->bodySelectionLength());
    switch (step.kind) {
    case Kind::Nothing:
        break;
    case Kind::Found:
        showMatch(step.selection);
        break;
    case Kind::NotFound:
        tellNoMatch();
        break;
    case Kind::Replaced:
        // The replacement overwrites the current selection, so step.selection may be set only
        // afterwards; set earlier, it would be the text that gets overwritten.
        m_document->replaceBodySelection(m_search.replacement());
        m_document->setBodySelection(int(step.selection.start), int(step.selection.length));
        m_document->focusBody();
        break;
    }
}

void FindReplaceWindow::replaceAll()
{
    if (m_document) {
        const QString body = m_document->bodyText();
        const QString replaced = m_search.replaceAll(body);
        // A body without a match is not set again, so the document is not touched for nothing.
        if (replaced != body)
            m_document->setBodyText(replaced);
    }
    // Both buttons go off whether or not something was replaced. updateMode() turns them on again
    // after an edit of the search text, a change of direction or case, or a new showFor().
    m_replaceButton->setEnabled(false);
    m_replaceAllButton->setEnabled(false);
}

} // namespace lw
