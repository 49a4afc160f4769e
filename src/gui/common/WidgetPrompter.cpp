/*
 * Puts questions to the user in Qt message boxes, input boxes and file dialogs, and hands the
 * result back in the caller's own terms. Each dialog takes the window active at that moment as its
 * parent and blocks until the user is done with it. A cancelled text input comes back as an empty
 * optional and a cancelled file dialog as an empty path.
 */
#include "common/WidgetPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace lw {
namespace {

// Message and input boxes fall back to a fixed caption when no title is given; the file dialogs
// pass their title through as it is.
QString captionOr(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Letterwind") : title;
}

} // namespace

// Null while no window of the program is active; the dialog then opens without a parent.
QWidget* WidgetPrompter::parent()
{
    return QApplication::activeWindow();
}

Prompter::Answer WidgetPrompter::message(const QString& text, Buttons buttons, Icon icon, const QString& title)
{
    QMessageBox box(parent());
    box.setWindowTitle(captionOr(title));
    box.setText(text);
    switch (icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::None:
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case Buttons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    // Qt answers Escape with the box's escape button: Cancel where there is one, No in a Yes/No
    // box, Ok when it stands alone.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> WidgetPrompter::input(const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent(), captionOr(title), prompt, QLineEdit::Normal, defaultText, &ok);
    // The flag, not the text, tells the cases apart: OK on an empty line returns an empty string,
    // Cancel returns no value.
    if (!ok)
        return std::nullopt;
    return text;
}

QString WidgetPrompter::openFileName(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent(), title, folder, filter);
}

QString WidgetPrompter::saveFileName(const QString& title, const QString& path, const QString& filter)
{
    return chooseSaveFile(title, path, filter, nullptr);
}

// chosenFilter may be null; otherwise it names the filter selected at the start and receives the
// one picked.
QString WidgetPrompter::chooseSaveFile(const QString& title, const QString& path, const QString& filter,
                                       QString* chosenFilter)
{
    // The save commands ask before replacing, once the extension is settled.
    return QFileDialog::getSaveFileName(parent(), title, path, filter, chosenFilter,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace lw
