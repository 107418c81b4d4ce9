#pragma once

namespace ravelmon {
class Session;
class WindowRegistry;
namespace service {

// The plannings ("TFPlaning", "TFPlaningCli", "TFPlaningResto"), the day editors ("TFEventos",
// "TFEventos2"), the planning listing ("TFSelPlaning") and the floating calendar ("TFichaCalendario").
void registerPlanningWindows(WindowRegistry &windows, Session &s);

} // namespace service
} // namespace ravelmon
