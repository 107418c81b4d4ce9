#pragma once

namespace ravelmon {
class Session;
namespace parties {
class TFClientes;
}
namespace machines {

// Fills the clients window's page "  Gráficos   " with the yearly chart of its current client.
// Another client drops the chart until it is drawn again; the opening from the company charts
// (mode 7) takes the year of its preset and draws at once.
void plugClientChartPage(parties::TFClientes &w, Session &s);

} // namespace machines
} // namespace ravelmon
