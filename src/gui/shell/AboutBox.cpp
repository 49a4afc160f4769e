/*
 * Builds the about box in its constructor: named labels, two clickable links and an OK button on
 * one grid, with the translatable texts filled in last by widget name. The fixed strings at the
 * top feed both the visible captions and the link targets, so caption and target cannot drift
 * apart. The version comes from the settings record, which must be filled before the box is built.
 */
#include "shell/AboutBox.h"

#include "common/NamedWidget.h"
#include "common/TextLoader.h"
#include "settings/SettingsRecord.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace lw {

namespace {

const char kProductName[] = "Letterwind";
const char kSupportAddress[] = "support@brenwick.example";
const char kWebSite[] = "https://www.brenwick.example/letterwind";
const char kSuiteLine[] = "Part of the Brenwick mailing tools";
const char kCopyright[] = "Copyright \u00a9 Brenwick. All rights reserved.";

// Makes a label whose whole text is one link. The label opens nothing by itself: it emits
// linkActivated, and the handler connected here passes the target on to the desktop.
QLabel* linkLabel(QWidget* parent, const char* name, const QUrl& url, const QString& caption)
{
    auto* label = named(new QLabel(parent), name);
    label->setTextFormat(Qt::RichText);
    // Percent-encoding makes the target a valid URL, and HTML escaping then keeps it whole inside
    // the quoted attribute: an & in it is written as &amp; and read back as & by the rich text.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                                               caption.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setToolTip(url.toString());
    // The desktop's own handler: the mail client for the address, the browser for the site.
    // Nothing to do when there is none.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    return label;
}

} // namespace

QUrl AboutBox::supportMailLink()
{
    return QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress));
}

QUrl AboutBox::webSiteLink()
{
    return QUrl(QString::fromLatin1(kWebSite));
}

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));

    auto* icon = named(new QLabel(this), "imgIcone");
    // The parent's window lends its icon if it has one; without a parent, or with a bare one, the
    // dialog's own icon is used. When that is null too, the label is hidden.
    const QIcon programIcon = parent && !parent->window()->windowIcon().isNull() ? parent->window()->windowIcon()
                                                                                   : windowIcon();
    icon->setPixmap(programIcon.pixmap(48, 48));
    icon->setVisible(!programIcon.isNull());
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* title = named(new QLabel(QString::fromLatin1(kProductName), this), "lblTitle");
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    title->setFont(titleFont);

    auto* version = named(new QLabel(QStringLiteral("v. ") + appSettings().m_version, this), "lblVersion");
    auto* description = named(new QLabel(this), "lblDescription");
    description->setWordWrap(true);
    auto* suite = named(new QLabel(QString::fromLatin1(kSuiteLine), this), "Label1");
    auto* hotline = named(new QLabel(this), "lblHotline");
    auto* hotlineLink = linkLabel(this, "lblHotlineLink", supportMailLink(), QString::fromLatin1(kSupportAddress));
    auto* webSite = named(new QLabel(QStringLiteral("Site :"), this), "lblWebSite");
    // The class name is needed here: the local variable webSiteLink is already in scope in its own
    // initialiser and hides the static function.
    auto* webSiteLink = linkLabel(this, "lblWebSiteLink", AboutBox::webSiteLink(), QString::fromLatin1(kWebSite));
    auto* copyright = named(new QLabel(QString::fromUtf8(kCopyright), this), "lblCopyright");
    auto* ok = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 3, 1);
    layout->addWidget(title, 0, 1, 1, 2);
    layout->addWidget(version, 1, 1, 1, 2);
    layout->addWidget(description, 2, 1, 1, 2);
    layout->addWidget(suite, 3, 1, 1, 2);
    layout->addWidget(hotline, 4, 1);
    layout->addWidget(hotlineLink, 4, 2);
    layout->addWidget(webSite, 5, 1);
    layout->addWidget(webSiteLink, 5, 2);
    layout->addWidget(copyright, 6, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons, 7, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    layout->setHorizontalSpacing(12);
    layout->setRowMinimumHeight(3, 28);

    // Runs after the widgets have their object names, since the texts are assigned by name; the
    // null name stands for the dialog itself.
    applyTexts(this, {
                         {nullptr, 139, TextBinding::Target::WindowTitle, true},
                         {"lblDescription", 217},
                         {"lblHotline", 218},
                     });
    setFixedWidth(480);
}

} // namespace lw
