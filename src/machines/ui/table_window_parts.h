#pragma once

#include <QStringList>
#include <functional>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace ravelmon {

class Dataset;
class DbNavigator;
class MessageBox;
class Session;

// Parts shared by the small table windows of the machines subsystem (models, manufacturers,
// installation history, replacement view).

// The button beside a code edit that drops down every code of its table; picking one makes
// that record current. The list is read each time it drops down.
QToolButton *codeDropDown(QWidget *parent, MessageBox &msg, std::function<QStringList()> codes,
                          std::function<void(const QString &)> chosen);

// The big bold title at the top ("MODELOS", "FABRICANTES").
QLabel *titleLabel(const QString &text, QWidget *parent);

// "Cerrar": closes the dialog.
QPushButton *closeButton(QDialog *dialog);

// The record navigator of a table window: the buttons of `mask`, the user's skin set, no
// question of its own (the table asks its own before a deletion).
DbNavigator *tableNavigator(Session &s, Dataset &ds, int mask, QWidget *parent);

// The bottom row: the navigator at the left (if any), "Cerrar" at the right.
QHBoxLayout *bottomRow(QDialog *dialog, DbNavigator *navigator);

} // namespace ravelmon
