#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lw {

// The one seam through which the program asks the user something modal: message boxes,
// input boxes and file dialogs. The GUI installs a widget implementation; tests install one
// that answers from a script, so no test ever waits on a dialog.
class Prompter
{
public:
    enum class Icon
    {
        None,
        Information,
        Exclamation,
        Critical,
        Question,
    };
    enum class Buttons
    {
        Ok,
        OkCancel,
        YesNo,
        YesNoCancel,
        RetryCancel,
    };
    enum class Answer
    {
        Ok,
        Cancel,
        Yes,
        No,
        Retry,
    };

    virtual ~Prompter() = default;

    // A message box; an empty title stands for the program's own title.
    virtual Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) = 0;
    // An input box; no value when the user cancels.
    virtual std::optional<QString> input(const QString& prompt, const QString& title,
                                         const QString& defaultText) = 0;
    // Open and save dialogs; an empty text when the user cancels.
    virtual QString openFileName(const QString& title, const QString& folder, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& path, const QString& filter) = 0;
    // A save dialog that also says which entry of the filter ("a;;b") was chosen. Dialogs that
    // cannot tell report the first entry.
    virtual QString chooseSaveFile(const QString& title, const QString& path, const QString& filter,
                                   QString* chosenFilter)
    {
        if (chosenFilter)
            *chosenFilter = filter.section(QStringLiteral(";;"), 0, 0);
        return saveFileName(title, path, filter);
    }
    // The save dialog of the program's save commands: the chosen filter's extension is added to
    // a name typed without one. The dialog itself does not ask before replacing a file; the
    // command asks once, about the name it will really write.
    static QString saveFilePath(const QString& title, const QString& path, const QString& filter);

    // The program-wide instance. Without one installed every question is answered as cancelled.
    static Prompter& instance();
    static void setInstance(Prompter* prompter);

    // Shorthands over instance().
    static Answer ask(const QString& text, Buttons buttons, Icon icon, const QString& title = {})
    {
        return instance().message(text, buttons, icon, title);
    }
    static void tell(const QString& text, Icon icon, const QString& title = {})
    {
        instance().message(text, Buttons::Ok, icon, title);
    }
};

} // namespace lw
