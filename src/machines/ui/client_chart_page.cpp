#include "client_chart_page.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "machines/ui/year_chart_panel.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_window.h"
#include "platform/open_request.h"
#include "platform/session.h"

namespace ravelmon::machines {

void plugClientChartPage(parties::TFClientes &w, Session &s)
{
    QWidget *page = w.pages()->widget(parties::PageGraficos);
    auto *lay = page->layout() ? static_cast<QBoxLayout *>(page->layout()) : new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    parties::ClientsHub &hub = w.hub();
    auto *panel = new YearChartPanel(s.msg(), chartYears(s.today().year()), QStringLiteral("Ver Gráfico"),
                                     [&s, &hub](int year, ChartAmount amount) {
                                         return MachineYear::loadClient(s.db(), hub.codigo(), year, amount);
                                     },
                                     page);
    panel->setObjectName(QStringLiteral("GraficoCliente"));
    panel->setYear(2000);
    lay->addWidget(panel);
    QObject::connect(&hub, &parties::ClientsHub::clientChanged, panel, [panel, &hub, last = QString()]() mutable {
        // A change of the client's data keeps the chart; another client drops it.
        if (hub.codigo() == last)
            return;
        last = hub.codigo();
        panel->reset();
    });
    QObject::connect(&w, &parties::TFClientes::opened, panel, [panel](int mode, const QVariantMap &presets) {
        if (mode != 7)
            return;
        const QVariant year = presets.value(QString::fromUtf8(preset::Year));
        if (year.isValid())
            panel->setYear(year.toInt());
        panel->draw();
    });
}

} // namespace ravelmon::machines
