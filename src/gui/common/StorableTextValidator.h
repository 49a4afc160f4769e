#pragma once

#include <QValidator>

#include <functional>

namespace lw {

// Lets a box take only texts that can be stored as they are: a key or a paste that would bring
// in a character the stored form uses as a separator is refused, as the box is typed in.
class StorableTextValidator : public QValidator
{
public:
    StorableTextValidator(std::function<bool(const QString&)> isStorable, QObject* parent);

    State validate(QString& input, int& position) const override;

private:
    std::function<bool(const QString&)> m_isStorable;
};

} // namespace lw
