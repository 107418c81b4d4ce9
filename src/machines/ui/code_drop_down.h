#pragma once

#include <QStringList>
#include <functional>

class QLineEdit;
class QToolButton;
class QWidget;

namespace ravelmon {

class MessageBox;

// The button beside a code edit that drops down every code of its table; picking one makes
// that record current. The list is read each time it drops down.
QToolButton *codeDropDown(QWidget *parent, MessageBox &msg, std::function<QStringList()> codes,
                          std::function<void(const QString &)> chosen);

} // namespace ravelmon
