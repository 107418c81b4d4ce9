#pragma once

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "platform/ui/mi_previo.h"

namespace ravelmon::test {

// While it lives, every shared preview that has finished its pages is read and closed, so a
// selector's "Pantalla" returns; `previews` keeps the texts of each one in order, a picture
// as "<picture>", a chart as "<chart " + its title + ">".
class PreviewCatcher {
public:
    PreviewCatcher()
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<report::TFMiPrevio *>(top); p && p->isVisible() && p->printEnabled()) {
                    QStringList texts;
                    for (const auto &page : p->document()->pages)
                        for (const auto &i : page.items)
                            if (i.kind == report::PageItem::Kind::Text)
                                texts << i.text;
                            else if (i.kind == report::PageItem::Kind::Picture && !i.image.isNull())
                                texts << QStringLiteral("<picture>");
                            else if (i.kind == report::PageItem::Kind::Chart && i.chart)
                                texts << QStringLiteral("<chart %1>").arg(i.chart->title);
                    previews.push_back(texts);
                    p->close();
                }
        });
        poll_.start(10);
    }

    std::vector<QStringList> previews;

private:
    QTimer poll_;
};

} // namespace ravelmon::test
