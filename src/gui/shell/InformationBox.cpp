/*
 * Lays out a message, a tick box and an OK button, and on OK passes a ticked box on to the
 * settings before the dialog closes. The registry value's name given to the constructor picks the
 * window caption and is kept for that later step.
 */
#include "shell/InformationBox.h"

#include "common/TextLoader.h"
#include "settings/SettingsRecord.h"
#include "shell/InformationBoxRules.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace lw {

InformationBox::InformationBox(const QString& registryValue, const QString& message, QWidget* parent)
    : QDialog(parent)
    , m_registryValue(registryValue)
{
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(informationBoxCaption(registryValue));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("lblMsg"));
    // Plain text, so that a message containing < or & is shown as written and not read as HTML.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(320);

    m_dontShowAgain = new QCheckBox(this);
    m_dontShowAgain->setObjectName(QStringLiteral("chkIsNotAlways"));
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &InformationBox::confirm);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0);
    layout->addWidget(text, 0, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_dontShowAgain);
    bottom->addStretch();
    bottom->addWidget(ok);
    layout->addLayout(bottom, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setHorizontalSpacing(12);

    applyTexts(this, {{"chkIsNotAlways", 408}});
}

// Reached only through the OK button. Escape or the window's close button rejects the dialog
// without coming here, so a tick made before that is dropped.
void InformationBox::confirm()
{
    if (m_dontShowAgain->isChecked())
        switchOffInformationBox(m_registryValue, appSettings());
    accept();
}

} // namespace lw
