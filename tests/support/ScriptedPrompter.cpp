/*
 * Stands in for the modal dialogs by answering from two parallel queues, one of answers and one of
 * callbacks. Each question is first recorded in m_asked, then take() removes the front pair, runs
 * the callback and returns the answer. An empty queue yields an invalid QVariant, which each
 * method turns into its own form of cancelling.
 */
#include "ScriptedPrompter.h"

ScriptedPrompter::ScriptedPrompter()
{
    lw::Prompter::setInstance(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    lw::Prompter::setInstance(nullptr);
}

QVariant ScriptedPrompter::take()
{
    if (m_answers.isEmpty()) {
        ++m_unanswered;
        return {};
    }
    // Both taken before it runs: a question asked meanwhile takes the answers after this one.
    const QVariant answer = m_answers.takeFirst();
    if (const std::function<void()> whileOpen = m_whileOpen.takeFirst())
        whileOpen();
    return answer;
}

lw::Prompter::Answer ScriptedPrompter::message(const QString& text, Buttons buttons, Icon icon,
                                               const QString& title)
{
    // Recorded before take(), so a callback already finds this question in asked().
    m_asked.append({Asked::Kind::Message, text, title, icon, buttons, {}, {}});
    const QVariant v = take();
    // A box with only an OK button cannot be cancelled, so it gets Ok when no answer is left.
    if (!v.isValid())
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    return static_cast<Answer>(v.toInt());
}

std::optional<QString> ScriptedPrompter::input(const QString& prompt, const QString& title,
                                               const QString& defaultText)
{
    m_asked.append({Asked::Kind::Input, prompt, title, Icon::None, Buttons::OkCancel, defaultText, {}});
    const QVariant v = take();
    // Null and empty differ here: a null string cancels, while an empty one counts as text the
    // user confirmed.
    if (!v.isValid() || v.toString().isNull())
        return std::nullopt;
    return v.toString();
}

QString ScriptedPrompter::openFileName(const QString& title, const QString& folder, const QString& filter)
{
    m_asked.append({Asked::Kind::OpenFile, {}, title, Icon::None, Buttons::OkCancel, filter, folder});
    return take().toString();
}

QString ScriptedPrompter::saveFileName(const QString& title, const QString& path, const QString& filter)
{
    m_asked.append({Asked::Kind::SaveFile, {}, title, Icon::None, Buttons::OkCancel, filter, path});
    return take().toString();
}
