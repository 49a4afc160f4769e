#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;

namespace lw {

// A warning with a "Don't display this message again" box. Ticked when OK is pressed, it turns
// the warning off for good: its value in the registry's "Settings" section becomes "0". Modal.
class InformationBox : public QDialog
{
    Q_OBJECT

public:
    // `registryValue` names the warning ("isMsgForFormat", "isMsgForPic").
    InformationBox(const QString& registryValue, const QString& message, QWidget* parent = nullptr);

private:
    void confirm();

    QString m_registryValue;
    QCheckBox* m_dontShowAgain = nullptr;
};

} // namespace lw
