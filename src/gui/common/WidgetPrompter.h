/*
 * Implements the Prompter interface with dialogs that block the caller until the user has
 * answered, and keeps no state between calls.
 */
#pragma once

#include "common/Prompter.h"

class QWidget;

namespace lw {

// Asks the program's modal questions with real dialogs.
class WidgetPrompter final : public Prompter
{
public:
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& path, const QString& filter) override;
    QString chooseSaveFile(const QString& title, const QString& path, const QString& filter,
                           QString* chosenFilter) override;

private:
    // Looked up for each dialog instead of being stored, so no pointer to a closed window is kept.
    static QWidget* parent();
};

} // namespace lw
