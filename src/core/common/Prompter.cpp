#include "common/Prompter.h"

#include "common/PathHelpers.h"

namespace lw {
namespace {

// Stands in until the GUI installs its own: answers every question as if the user cancelled.
class CancellingPrompter final : public Prompter
{
public:
    Answer message(const QString&, Buttons buttons, Icon, const QString&) override
    {
        switch (buttons) {
        // A message with only an Ok button has no refusal to give, so Ok is the answer here.
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
            return Answer::No;
        default:
            return Answer::Cancel;
        }
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

CancellingPrompter g_cancelling;
Prompter* g_instance = nullptr;

} // namespace

Prompter& Prompter::instance()
{
    return g_instance ? *g_instance : g_cancelling;
}

QString Prompter::saveFilePath(const QString& title, const QString& path, const QString& filter)
{
    QString chosenFilter;
    const QString chosen = instance().chooseSaveFile(title, path, filter, &chosenFilter);
    // An empty path means the user cancelled and is passed on without an extension.
    return chosen.isEmpty() ? chosen : withFilterExtension(chosen, chosenFilter);
}

void Prompter::setInstance(Prompter* prompter)
{
    // Only the pointer is kept: the installer owns the object and must clear it with null before
    // destroying it.
    g_instance = prompter;
}

} // namespace lw
