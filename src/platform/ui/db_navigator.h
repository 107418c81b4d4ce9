#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>

#include "platform/dataset.h"
#include "platform/rights.h"

namespace ravelmon {

class MessageBox;

// The record navigator: First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh,
// shown by a button-set mask (First = 1 ... Refresh = 512). A delete asks "¿Borrar registro?"
// when confirmation is on. Errors of the dataset are shown through the message box.
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, Count };

    DbNavigator(MessageBox &msg, QWidget *parent = nullptr);
    void setDataset(Dataset *ds);
    Dataset *dataset() const { return ds_; }
    void setVisibleButtons(int mask);
    int visibleButtons() const { return mask_; }
    void setConfirmDelete(bool on) { confirmDelete_ = on; }
    // Delete runs `action` instead of the dataset's own delete: a record whose deletion has
    // questions and follow-ups of its own. The button keeps its place and its enabling.
    void setDeleteAction(std::function<void()> action) { deleteAction_ = std::move(action); }
    // Second skin set (the user's look 2 or above).
    void setSkinSet(int set);
    QToolButton *button(Button b) const { return buttons_[size_t(b)]; }
    // Runs a button's action as a click would (tests, shortcuts).
    void click(Button b);

signals:
    // After a button's action ran (even when it was refused).
    void clicked(DbNavigator::Button b);

private:
    void updateEnabled();
    MessageBox &msg_;
    QPointer<Dataset> ds_;
    std::array<QToolButton *, Count> buttons_{};
    int mask_ = nav::FullSet;
    bool confirmDelete_ = true;
    std::function<void()> deleteAction_;
};

} // namespace ravelmon
