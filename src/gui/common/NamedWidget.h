#pragma once

#include <QString>

namespace lw {

// Gives a widget (or action) the object name that the program's texts and the tests find it by,
// and hands it back, so a control is made and named in one expression.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace lw
