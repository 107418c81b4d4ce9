#pragma once

class QPrinter;

namespace ravelmon {
class Session;
namespace parties {

// "Imprimir Tabla de porcentajes ": TFLisTabla straight on `printer` (none: the current
// printer), with no preview; an empty table sends nothing. False when nothing was printed.
bool printPercentageTable(Session &s, QPrinter *printer = nullptr);

} // namespace parties
} // namespace ravelmon
