#pragma once

#include <memory>

#include "platform/report/report.h"

namespace ravelmon {
class Session;
namespace parties {

// "Tabla de porcentajes": the collection percentage table (Reparto) by amount, with the
// company's share and the establishment's (100 minus it). Reads the rows when made; an empty
// table prints nothing (hasRows() false, render() gives no page).
class TFLisTabla {
public:
    explicit TFLisTabla(Session &s);
    report::Layout &layout() { return lay_; }
    bool hasRows() const { return source_.size() > 0; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource source_;
    report::Layout lay_;
};

} // namespace parties
} // namespace ravelmon
