#pragma once

#include "common/Prompter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Answers the program's modal questions from a script given in advance and records every
// question asked. Installs itself as the program-wide prompter for its lifetime.
class ScriptedPrompter final : public lw::Prompter
{
public:
    struct Asked
    {
        enum class Kind
        {
            Message,
            Input,
            OpenFile,
            SaveFile,
        } kind;
        QString text;
        QString title;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        QString proposed; // an input box's default text; a file dialog's filter
        QString folder;   // where a file dialog starts
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    // Next answers, taken in order. A message takes an Answer; an input takes a QString
    // (a null QString cancels); a file dialog takes a QString path (empty cancels).
    // whileOpen runs while the message is up, before it is answered: what the program does
    // behind a modal box, whose event loop keeps running, can be watched there.
    void answer(Answer a, std::function<void()> whileOpen = {})
    {
        m_answers.append(QVariant::fromValue(static_cast<int>(a)));
        m_whileOpen.append(std::move(whileOpen));
    }
    void answerText(const QString& text)
    {
        m_answers.append(QVariant(text));
        m_whileOpen.append(std::function<void()>());
    }

    const QList<Asked>& asked() const { return m_asked; }
    // The text of each question asked, in order.
    QStringList askedTexts() const
    {
        QStringList texts;
        for (const Asked& a : m_asked)
            texts << a.text;
        return texts;
    }
    // Questions that found no scripted answer (each is answered as cancelled).
    int unanswered() const { return m_unanswered; }
    int pendingAnswers() const { return int(m_answers.size()); }

    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& defaultText) override;
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& path, const QString& filter) override;

private:
    QVariant take();

    QList<QVariant> m_answers;
    QList<std::function<void()>> m_whileOpen; // beside each answer
    QList<Asked> m_asked;
    int m_unanswered = 0;
};
