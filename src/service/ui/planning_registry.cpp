/*
 * Registers each planning-related window name with a factory that builds it from the session, the
 * registry and the request's parent. Where a window takes a subject, the factory also passes on
 * the preset that carries it. The lambdas capture the session and the registry by reference, so
 * both must outlive every later opening through these entries.
 */
#include "planning_registry.h"

#include "platform/open_request.h"
#include "platform/ui/window_registry.h"
#include "service/ui/day_events_windows.h"
#include "service/ui/planning_windows.h"

namespace ravelmon::service {

void registerPlanningWindows(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFPlaning"), freshOpener<TFPlaning>([&windows, &s](const OpenRequest &r) {
                    return new TFPlaning(s, &windows, r.parent);
                }));
    windows.add(QStringLiteral("TFPlaningCli"), freshOpener<TFPlaningCli>([&windows, &s](const OpenRequest &r) {
                    // The client code comes from preset::Client. TFPlaningResto below takes its
                    // employee code from preset::Code instead, matching the presets that
                    // PlanningWindow::dayActivated and print set.
                    return new TFPlaningCli(s, &windows, r.preset(preset::Client).toString(), r.parent);
                }));
    windows.add(QStringLiteral("TFPlaningResto"), freshOpener<TFPlaningResto>([&windows, &s](const OpenRequest &r) {
                    return new TFPlaningResto(s, &windows, r.preset(preset::Code).toString(), r.parent);
                }));
    windows.add(QStringLiteral("TFEventos"), freshOpener<TFEventos>([&windows, &s](const OpenRequest &r) {
                    return new TFEventos(s, &windows, r.parent);
                }));
    windows.add(QStringLiteral("TFEventos2"), freshOpener<TFEventos2>([&windows, &s](const OpenRequest &r) {
                    // Only TFEventos2 receives the whole request, so the mode and presets chosen
                    // in dayActivated (date plus code, machine or client) reach it.
                    return new TFEventos2(s, &windows, r, r.parent);
                }));
    windows.add(QStringLiteral("TFSelPlaning"), freshOpener<TFSelPlaning>([&windows, &s](const OpenRequest &r) {
                    return new TFSelPlaning(s, &windows, r.parent);
                }));
    // The floating calendar goes through residentOpener, unlike the rest. Its open shows or hides
    // the same widget and never calls deleteLater, while the dialogs' open frees them after
    // closing.
    windows.add(QStringLiteral("TFichaCalendario"), residentOpener<TFichaCalendario>([&windows, &s](const OpenRequest &r) {
                    return new TFichaCalendario(s, &windows, r.parent);
                }));
}

} // namespace ravelmon::service
