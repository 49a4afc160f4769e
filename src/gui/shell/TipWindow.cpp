/*
 * Builds and runs the tip window. The constructor lays out the widgets, fills in their captions,
 * loads the tips into a TipCycle and shows the current one. The cycle holds the position: the Next
 * and Previous buttons move it and then showTip copies its text into the box. showInstance keeps
 * to one window through g_instance, and confirm stores the user's choice before closing.
 */
#include "shell/TipWindow.h"

#include "common/NamedWidget.h"
#include "common/TextLoader.h"
#include "common/ThemeIcon.h"
#include "common/WindowStacking.h"
#include "settings/RegistryValues.h"
#include "settings/SettingsRecord.h"
#include "shell/TipCycle.h"
#include "shell/TipsFile.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>

namespace lw {

namespace {

// Closing deletes the window (WA_DeleteOnClose), and QPointer then turns null by itself, so the
// next showInstance builds a new window instead of using a dead one.
QPointer<TipWindow> g_instance;

QPixmap tipPicture()
{
    return themeIcon(QStringLiteral("dialog-information"), QStringLiteral("tip-of-the-day")).pixmap(48, 48);
}

} // namespace

TipWindow::TipWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmTip"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* picture = named(new QLabel(this), "Picture1");
    picture->setPixmap(tipPicture());
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* heading = named(new QLabel(this), "lblDoYouKnow");
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    // Scales the desktop's own font size, so a 10 point font gives a 13 point heading.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);

    // A box rather than a label: a label breaks lines only between words, so one long word
    // (a path, an address) would widen the window and push its buttons off the screen. Here a
    // line breaks inside a word too, and a tip longer than the sheet scrolls.
    m_tipText = named(new QPlainTextEdit(this), "lblTipText");
    m_tipText->setReadOnly(true);
    m_tipText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_tipText->setFrameShape(QFrame::NoFrame);
    m_tipText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_tipText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_tipText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the text out of the Tab order, so Tab moves between the check box and the buttons,
    // while a click still allows selecting.
    m_tipText->setFocusPolicy(Qt::ClickFocus);
    m_tipText->document()->setDocumentMargin(0);

    // The tip sits on a white sheet beside its picture, as tip windows have always looked.
    auto* sheet = new QFrame(this);
    sheet->setFrameShape(QFrame::StyledPanel);
    sheet->setAutoFillBackground(true);
    QPalette sheetPalette = sheet->palette();
    // The frame fills itself with the Window role and its labels write with WindowText. Borrowing
    // the Base and Text colours for those two roles keeps text readable on the sheet in a dark
    // colour scheme too.
    sheetPalette.setColor(QPalette::Window, sheetPalette.color(QPalette::Base));
    sheetPalette.setColor(QPalette::WindowText, sheetPalette.color(QPalette::Text));
    sheet->setPalette(sheetPalette);
    auto* sheetLayout = new QGridLayout(sheet);
    // The picture spans both rows, beside heading and tip; only the tip's row and column stretch
    // when the window grows.
    sheetLayout->addWidget(picture, 0, 0, 2, 1);
    sheetLayout->addWidget(heading, 0, 1);
    sheetLayout->addWidget(m_tipText, 1, 1);
    sheetLayout->setColumnStretch(1, 1);
    sheetLayout->setRowStretch(1, 1);
    sheetLayout->setHorizontalSpacing(12);

    m_dontShowAtStart = named(new QCheckBox(this), "chkLoadTipsAtStartup");
    auto* previous = named(new QPushButton(this), "cmdPrevTip");
    auto* next = named(new QPushButton(this), "cmdNextTip");
    auto* ok = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    connect(previous, &QPushButton::clicked, this, &TipWindow::previousTip);
    connect(next, &QPushButton::clicked, this, &TipWindow::nextTip);
    connect(ok, &QPushButton::clicked, this, &TipWindow::confirm);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_dontShowAtStart);
    buttons->addStretch();
    buttons->addWidget(previous);
    buttons->addWidget(next);
    buttons->addWidget(ok);

    // Why the tips file was not used, or not read whole; hidden when there is nothing to say.
    auto* notice = named(new QLabel(this), "lblTipsNotice");
    notice->setWordWrap(true);
    notice->setTextFormat(Qt::PlainText);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QGridLayout(this);
    layout->addWidget(sheet, 0, 0);
    layout->addWidget(notice, 1, 0);
    layout->addLayout(buttons, 2, 0);
    layout->setRowStretch(0, 1);

    // The names repeat those given through named above, so renaming a widget means changing both
    // places.
    applyTexts(this, {
                         {nullptr, 440, TextBinding::Target::WindowTitle},
                         {"lblDoYouKnow", 441},
                         {"chkLoadTipsAtStartup", 442},
                         {"cmdNextTip", 443},
                         {"cmdPrevTip", 444},
                     });

    const QString tipFile = tipFilePath();
    SettingsRecord& settings = appSettings();
    setWindowOnTop(this);
    QString why;
    // Has to run before the notice is filled, as loadTips puts its explanation into why; showTip
    // below needs the cycle as well.
    m_cycle = std::make_unique<TipCycle>(loadTips(tipFile, settings.m_language, &why), settings);
    notice->setText(why);
    notice->setVisible(!why.isEmpty());
    showTip();
    resize(520, 260);
}

// Defined here, where TipCycle is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TipWindow::~TipWindow() = default;

TipWindow* TipWindow::instance()
{
    return g_instance;
}

TipWindow* TipWindow::showInstance(QWidget* parent)
{
    // The parent counts only when a window is created; an open window keeps the parent it has.
    if (!g_instance)
        g_instance = new TipWindow(parent);
    g_instance->show();
    g_instance->raise();
    g_instance->activateWindow();
    return g_instance;
}

void TipWindow::showTip()
{
    m_tipText->setPlainText(m_cycle->currentText());
}

void TipWindow::nextTip()
{
    m_cycle->next();
    showTip();
}

void TipWindow::previousTip()
{
    m_cycle->previous();
    showTip();
}

void TipWindow::confirm()
{
    // Only OK stores the choice; closing the window by its frame writes nothing. An unticked box
    // also writes nothing, so a value stored earlier stays.
    if (m_dontShowAtStart->isChecked())
        reg::DontViewTip.write(QStringLiteral("1"));
    close();
}

} // namespace lw
