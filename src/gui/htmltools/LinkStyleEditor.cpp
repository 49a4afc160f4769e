/*
 * Edits the look of links one link state at a time and shows the result on a sample page. m_states
 * holds the choices for each state: a change in a control goes through storeState into m_states,
 * and showState then brings the controls and the preview file back in line with it. The document's
 * stored choices are read once, when the window is built, and nothing is written to the document
 * before apply. Closing the window deletes it, so a later showFor starts again from the document.
 */
#include "htmltools/LinkStyleEditor.h"

#include "common/NamedWidget.h"
#include "common/ProgramFolder.h"
#include "common/Prompter.h"
#include "common/StorableTextValidator.h"
#include "common/TextFile.h"
#include "common/TextLoader.h"
#include "common/WindowStacking.h"
#include "document/MailDocument.h"
#include "document/MailDocumentWindow.h"
#include "htmltools/ColorPicker.h"
#include "text/TextTable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace lw {
namespace {

using text::loadText;

// The pointer turns null by itself when the window is deleted, so a closed editor is never handed
// out again by showFor or current.
QPointer<LinkStyleEditor> g_editor;

// The list entry of a stored index; no entry when the index is not one of the list's, as the
// style block then has no value for it either.
int entryOf(const QString& index, int count)
{
    // The index is compared as text: with four entries "2" gives 2, while an empty text, "4" and
    // "02" all give -1, which leaves a combo box without a selection.
    for (int entry = 0; entry < count; ++entry) {
        if (index == QString::number(entry))
            return entry;
    }
    return -1;
}

} // namespace

LinkStyleEditor* LinkStyleEditor::showFor(MailDocumentWindow* document, const QString& backgroundColor,
                                          QWidget* parent)
{
    // The parent counts only when a window is created. The running editor does not read the new
    // document's stored link style, so its m_states survive the change of document.
    if (g_editor) {
        g_editor->m_document = document;
        g_editor->m_backgroundColor = backgroundColor;
        setWindowOnTop(g_editor);
        return g_editor;
    }
    g_editor = new LinkStyleEditor(document, backgroundColor, parent);
    g_editor->show();
    setWindowOnTop(g_editor);
    return g_editor;
}

LinkStyleEditor* LinkStyleEditor::current()
{
    return g_editor;
}

LinkStyleEditor::LinkStyleEditor(MailDocumentWindow* document, const QString& backgroundColor, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_document(document)
    , m_backgroundColor(backgroundColor)
{
    setObjectName(QStringLiteral("frmLinkAppearence"));
    // Deleting on close is what runs the destructor, which removes the preview file, and what
    // clears g_editor.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must be set before showState below, which writes the first preview to this path.
    m_previewPath = tempHtmFolder() + QStringLiteral("/Temp~ex.htm");
    buildControls();
    applyTexts(this, {
                         {nullptr, 445, TextBinding::Target::WindowTitle},
                         {"frmLinkStyle", 358},
                         {"lblTextDecoration", 359},
                         {"lblTextTransform", 360},
                         {"lblColor", 361},
                         {"cmdApply", 185},
                         {"cmdClose", 103},
                     });
    // The position of an entry is the value that gets stored, so the order of these ids is part of
    // the data. In the transform list, for example, a stored "1" stands for text 371; sorting the
    // ids would change the meaning of styles already stored.
    for (int id : {362, 363, 364})
        m_stateCombo->addItem(loadText(id));
    for (int id : {365, 366, 367, 368})
        m_decorationCombo->addItem(loadText(id));
    for (int id : {365, 371, 369, 370})
        m_transformCombo->addItem(loadText(id));

    // Without a document the editor starts from a default LinkStyle.
    const MailDocument::LinkStyle stored = document ? document->document()->linkStyle() : MailDocument::LinkStyle{};
    m_states = linkstyle::statesFromLists(stored.decoration, stored.transform, stored.color);
    m_stateCombo->setCurrentIndex(0);
    // Setting the index in code does not emit activated, so the first state has to be shown by an
    // explicit call.
    showState(0);
}

LinkStyleEditor::~LinkStyleEditor()
{
    QFile::remove(m_previewPath);
}

void LinkStyleEditor::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    m_stateCombo = named(new QComboBox(this), "cmbLinkStatus");
    layout->addWidget(m_stateCombo);

    auto* styleBox = named(new QGroupBox(this), "frmLinkStyle");
    auto* grid = new QGridLayout(styleBox);
    m_decorationCombo = named(new QComboBox(styleBox), "cmbDeco");
    m_transformCombo = named(new QComboBox(styleBox), "cmbTransform");
    m_colorEdit = named(new QLineEdit(styleBox), "txtColour");
    // A colour is kept in a ";" list, so the box refuses the separator.
    m_colorEdit->setValidator(new StorableTextValidator(linkstyle::isStorableColor, m_colorEdit));
    auto* chooseColorButton = named(new QPushButton(QStringLiteral("..."), styleBox), "cmdChooseColor");
    chooseColorButton->setMaximumWidth(chooseColorButton->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    grid->addWidget(named(new QLabel(styleBox), "lblTextDecoration"), 0, 0);
    grid->addWidget(m_decorationCombo, 0, 1, 1, 2);
    grid->addWidget(named(new QLabel(styleBox), "lblTextTransform"), 1, 0);
    grid->addWidget(m_transformCombo, 1, 1, 1, 2);
    grid->addWidget(named(new QLabel(styleBox), "lblColor"), 2, 0);
    grid->addWidget(m_colorEdit, 2, 1);
    grid->addWidget(chooseColorButton, 2, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(styleBox);

    m_preview = named(new QWebEngineView(this), "wbViewLink");
    // The preview loads again after each typed character. If navigation gave the view the focus,
    // the colour box would lose the keyboard while the user types.
    m_preview->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    m_preview->setContextMenuPolicy(Qt::NoContextMenu);
    m_preview->setFocusPolicy(Qt::NoFocus);
    m_preview->setFixedHeight(80);
    layout->addWidget(m_preview);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* applyButton = named(new QPushButton(this), "cmdApply");
    auto* closeButton = named(new QPushButton(this), "cmdClose");
    buttons->addWidget(applyButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    setMinimumWidth(320);

    // The signals activated and textEdited come from the user only, not from setCurrentIndex or
    // setText. That lets showState fill the controls without storing them again.
    connect(m_stateCombo, &QComboBox::activated, this, [this] { showState(selectedState()); });
    connect(m_decorationCombo, &QComboBox::activated, this, [this] { storeState(selectedState()); });
    connect(m_transformCombo, &QComboBox::activated, this, [this] { storeState(selectedState()); });
    connect(m_colorEdit, &QLineEdit::textEdited, this, &LinkStyleEditor::onColorTyped);
    connect(chooseColorButton, &QPushButton::clicked, this, &LinkStyleEditor::chooseColor);
    connect(applyButton, &QPushButton::clicked, this, &LinkStyleEditor::apply);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

int LinkStyleEditor::selectedState() const
{
    // A combo box without a selection gives -1. Falling back to 0 keeps the result usable as an
    // index into the lists of m_states.
    const int state = m_stateCombo->currentIndex();
    return state >= 0 && state < linkstyle::kStateCount ? state : 0;
}

void LinkStyleEditor::showState(int state)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // While this is set storeState returns at once, so half-filled controls cannot overwrite
    // m_states.
    m_loading = true;
    m_decorationCombo->setCurrentIndex(entryOf(m_states.decoration[state], m_decorationCombo->count()));
    m_transformCombo->setCurrentIndex(entryOf(m_states.transform[state], m_transformCombo->count()));
    m_color = m_states.color[state];
    // After a key in the box it already shows this colour: setting it again would throw the
    // caret to the end.
    if (m_colorEdit->text() != m_color)
        m_colorEdit->setText(m_color);
    refreshPreview();
    m_loading = false;
    QApplication::restoreOverrideCursor();
}

void LinkStyleEditor::storeState(int state)
{
    if (m_loading)
        return;
    // An entry never chosen keeps what the state had.
    if (m_decorationCombo->currentIndex() >= 0)
        m_states.decoration[state] = QString::number(m_decorationCombo->currentIndex());
    // As with the decoration, -1 means that the stored value had no entry in the list, and that
    // value is left alone.
    if (m_transformCombo->currentIndex() >= 0)
        m_states.transform[state] = QString::number(m_transformCombo->currentIndex());
    // The colour comes from m_color and not from the box, so a caller has to update m_color first.
    m_states.color[state] = m_color;
    showState(selectedState());
}

void LinkStyleEditor::onColorTyped(const QString& color)
{
    // This has to come before storeState: otherwise the old colour would be stored and showState
    // would put it back into the box over the typed text.
    m_color = color;
    // A typed colour counts at once, so the preview follows the keys.
    storeState(selectedState());
}

void LinkStyleEditor::chooseColor()
{
    // The modal picker must not open behind this window.
    setWindowNotOnTop(this);
    // The picker stays as the user left it for the next colour, wide or narrow.
    const std::optional<PickedColor> picked = pickColor(this, QStringLiteral("Hexa Color"), AfterPick::Keep);
    // Nothing is picked after a cancel. The code is tested here because setText goes past the
    // validator of the box, and storeState is called because setText does not emit textEdited.
    if (picked && linkstyle::isStorableColor(picked->code)) {
        m_color = picked->code;
        m_colorEdit->setText(m_color);
        storeState(selectedState());
    }
    setWindowOnTop(this);
}

void LinkStyleEditor::refreshPreview()
{
    writeTextFile(m_previewPath, linkstyle::previewPage(m_states, m_backgroundColor));
    const QUrl url = QUrl::fromLocalFile(m_previewPath);
    // The path stays the same for the life of the window, so after the first load only a reload
    // makes the view read the rewritten file.
    if (m_preview->url() == url)
        m_preview->reload();
    else
        m_preview->load(url);
}

void LinkStyleEditor::apply()
{
    // The guarded pointer is null once the document window has been destroyed, which can happen
    // while this editor stays open.
    if (!m_document) {
        Prompter::tell(linkstyle::documentClosedMessage(), Prompter::Icon::Exclamation);
        return;
    }
    MailDocument* document = m_document->document();
    if (!document->isHtml()) {
        Prompter::tell(linkstyle::notHtmlMessage(), Prompter::Icon::Exclamation);
        return;
    }
    // The stored states count, not what the controls show now.
    m_document->setBodyText(linkstyle::withStyleBlock(m_document->bodyText(), linkstyle::styleBlock(m_states)));
    // These lists are what the constructor turns back into m_states when an editor is next built
    // for the document.
    document->setLinkStyle({linkstyle::decorationList(m_states), linkstyle::transformList(m_states),
                            linkstyle::colorList(m_states)});
    close();
}

} // namespace lw
