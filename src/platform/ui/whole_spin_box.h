#pragma once

#include <QSpinBox>
#include <functional>

namespace ravelmon {

class MessageBox;

// A whole number with arrows to step it (copies, a year, a level, days, a page): every spin box of
// the program is one. The arrows, the arrow keys and the wheel step it within its range. A digit
// that takes it beyond its range is typed, never dropped ("12" in a box of 0 to 9 is not 1), and a
// dot or a comma is never dropped nor read as the thousands' dot (12.5 is not 125): typed, it
// shows as the comma, as in every number box (12.5 shows 12,5). What holds one, or lies beyond
// the range, typed or pasted, is refused as the box is left, on Enter or by an action that reads
// the box (commitTyping): said once through `msg`, naming the box by its caption and the typing
// as the number boxes do ("Copias: '12,5' no es un número entero.", "Copias: '12' está fuera de
// lo admitido (de 0 a 9)."), the typing kept in the box with the cursor in it and the number held before the
// typing kept (Escape puts it back; a step starts from it). Letters and other signs are not typed
// (a beep).
class WholeSpinBox : public QSpinBox {
public:
    explicit WholeSpinBox(MessageBox &msg, QWidget *parent = nullptr, const QString &name = {});

    // Ends what is being typed, as leaving the box would: false when the box holds a typing it
    // refuses (said now unless this action said it already, the cursor put back in the box).
    // An action that reads the box asks first.
    bool commitTyping();
    // The box shows a typing it refuses, not the number it holds.
    bool isRefused() const;
    // For a box that shows a record's number: `began` is called as a typing begins, `undone` once
    // the number held before it is shown again (a typing refused or undone by Escape), so that
    // the record's own value goes back with it (none stays none).
    void followTyping(std::function<void()> began, std::function<void()> undone);

    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    enum class Tell { Now, AfterLeaving };
    // `text` without the box's prefix and suffix.
    QString numberIn(const QString &text) const;
    // A whole number beyond the box's range.
    bool beyondRange(const QString &number) const;
    // A number the box refuses as it is left: one with a dot or a comma, which no whole number
    // holds, or one beyond the range.
    bool refusable(const QString &number) const;
    // The box shows such a number, typed or pasted.
    bool showsRefusable() const;
    bool settle(Tell tell);
    // The number the box shows is the one held: no typing stands.
    void holdShown();
    void tellRefused();
    // The number held shown again over the typing.
    void showHeld();
    // Runs `qtOwn`, Qt's handling of an event that writes the number held over what the box
    // shows: not over a typing with a separator, which stays to be put right.
    template <typename F>
    void keepingTyping(F &&qtOwn);
    MessageBox &msg_;
    int held_ = 0;       // the number held before the typing
    bool typing_ = false;
    std::function<void()> began_, undone_;
    QString refused_;    // the typing refused, as the box shows it
    QString refusal_;    // what is said of it
    QString told_;       // the refusal said in this user action
};

} // namespace ravelmon
