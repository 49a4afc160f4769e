#pragma once

#include <QDialog>
#include <QUrl>

namespace lw {

// The about box: the program's name, version and description, and the support address and web
// site, which the desktop opens (the mail client, the browser) when clicked. Modal.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);

    static QUrl supportMailLink();
    static QUrl webSiteLink();
};

} // namespace lw
