/*
 * Checks that registerListingReports gives each aggregate report a builder whose preview carries
 * the report's title, the period line built from the heading and, where one exists, the caption of
 * its chart. Every builder reads working tables of the session, so each table is filled first with
 * one row. The builders are then called through reports.aggregates, and a PreviewCatcher collects
 * the text lines of each preview.
 */
#include <gtest/gtest.h>

#include "support/test_env.h"
#include "support/ui/preview_catcher.h"
#include "telemetry/telemetry_aggregate_reports.h"
#include "telemetry/telemetry_listings.h"
#include "telemetry/ui/telemetry_windows.h"
#include "telemetry/work_table_fill.h"

using namespace ravelmon;
using namespace ravelmon::telemetry;

namespace {

// The real registration gives each tab's report a builder, and each previews its working table
// through the shared preview, chart and all.
TEST(AggregateReportsPreview, RegistrationPreviewsEveryReportWithItsChart)
{
    test::TestEnv env;
    Session &s = env.session();
    // Each fillWorkTable call writes one row under the named columns; all six tables are filled so
    // that every builder finds data to preview.
    test::fillWorkTable(s, WorkTable::Telemetria, {QStringLiteral("Codigo"), QStringLiteral("CodMaq"), QStringLiteral("CodCli"),
                                                   QStringLiteral("NLocal"), QStringLiteral("Apostado")},
                        {{QStringLiteral("0001"), QStringLiteral("0001"), QStringLiteral("00001"), QStringLiteral("BAR UNO"), 12.5}});
    test::fillWorkTable(s, WorkTable::TelemetriaDia, {QStringLiteral("Fecha"), QStringLiteral("Entradas")}, {{QDate(2026, 3, 1), 12.5}});
    test::fillWorkTable(s, WorkTable::TelemetriaSemMaq, {QStringLiteral("Codigo"), QStringLiteral("Lunes")}, {{QStringLiteral("0001"), 12.5}});
    test::fillWorkTable(s, WorkTable::TelemetriaSemHora, {QStringLiteral("Hora"), QStringLiteral("Lunes")}, {{QStringLiteral("10"), 12.5}});
    test::fillWorkTable(s, WorkTable::TempControlHoras, {QStringLiteral("Fecha"), QStringLiteral("Codigo")}, {{QDate(2026, 3, 1), QStringLiteral("0001")}});
    test::fillWorkTable(s, WorkTable::MinutosJuego, {QStringLiteral("Codigo"), QStringLiteral("Minutos")}, {{QStringLiteral("0001"), 30.0}});

    ListingReports reports;
    // The program's own builders are registered into reports, so the test previews what the
    // registration actually installs.
    registerListingReports(reports, s);
    AggregateHeading heading;
    heading.desde = QStringLiteral("01/03/2026");
    heading.hasta = QStringLiteral("07/03/2026");
    // importe is Apostado, and the titles of both weekly reports below name that amount.
    heading.tag = 1;
    heading.importe = AggregateAmount::Apostado;
    // Each case names a report, the title its preview must contain and, if any, its chart caption
    // as the catcher records it.
    const struct {
        AggregateReport report;
        const char *title, *chart;
    } cases[] = {
        {AggregateReport::Informe1, "Telemetría - Datos de un periodo", nullptr},
        {AggregateReport::PorDia, "Telemetría - Datos por días", "<chart DATOS  POR DÍAS>"},
        {AggregateReport::SemanaMaquina, "Telemetría - Apostado por semana y máquina", "<chart APOSTADO POR DÍA DE LA SEMANA>"},
        {AggregateReport::SemanaHora, "Telemetría - Apostado por semana y hora", "<chart APOSTADO POR HORA (TOTALES)>"},
        {AggregateReport::MinutosJuego, "Telemetría - Control de tiempos", "<chart Minutos de juego>"},
    };
    test::PreviewCatcher catcher;
    for (const auto &c : cases) {
        // A missing builder stops the test here, before it is called.
        ASSERT_TRUE(reports.aggregates.has(c.report)) << c.title;
        // Each builder call has to add exactly one preview; the count taken before the call tells
        // which preview is its own.
        const size_t before = catcher.previews.size();
        reports.aggregates[c.report]({s, heading, nullptr});
        ASSERT_EQ(catcher.previews.size(), before + 1) << c.title;
        const QStringList &shown = catcher.previews.back();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.title))) << c.title;
        // Every report carries the period line, built from heading.desde and heading.hasta.
        EXPECT_TRUE(shown.contains(QStringLiteral("PERIODO : DESDE 01/03/2026 AL 07/03/2026"))) << c.title;
        // Informe1 has no chart caption to check.
        if (c.chart) {
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.chart))) << c.title;
        }
    }
}

} // namespace
