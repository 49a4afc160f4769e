/*
 * Puts a caller's test behind Qt's validator interface; answering Invalid, not Intermediate, makes
 * a line edit refuse the change.
 */
#include "common/StorableTextValidator.h"

namespace lw {

StorableTextValidator::StorableTextValidator(std::function<bool(const QString&)> isStorable, QObject* parent)
    : QValidator(parent)
    , m_isStorable(std::move(isStorable))
{
}

QValidator::State StorableTextValidator::validate(QString& input, int&) const
{
    return m_isStorable(input) ? Acceptable : Invalid;
}

} // namespace lw
