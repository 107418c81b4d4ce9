#pragma once

#include <QLineEdit>
#include <QString>

namespace ravelmon::test {

// A reading typed into an edit of the new-collection window and left, as a user does.
inline void enterReading(QLineEdit *e, const QString &text)
{
    e->setText(text);
    emit e->textEdited(text);
    emit e->editingFinished();
}

} // namespace ravelmon::test
