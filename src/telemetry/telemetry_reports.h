#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

#include "platform/report/report.h"
#include "telemetry_listings.h"

namespace ravelmon {
class Database;
class Session;
}

namespace ravelmon::telemetry {

// The reports of the telemetry listings that are built: the events of a machine (type 2) and
// the activity of every board (type 4). Each layout is plain data a test renders; the window's
// builder previews or prints it.

// One machine of the activity listing.
struct KeepRow {
    QString codigo;
    QString imei;
    QString local;            // client code
    QString modelo;
    QString nLocal;           // client name
    QString fechaUltConexion; // "dd/MM/yyyy hh:mm:ss", empty when the board never reported
    QString estado;           // "ENCENDIDA" or "APAGADA"
    QString tipo;             // kind of the last connection, one character
    QString cobertura;
};

// PreparaQueryKeepAlive: the machines with a board (of the client and machine given), by
// client name and machine code, each judged against the server clock as its board sees it
// (the server's clock less the board's Restar minutes): "APAGADA" when it last connected more
// than 9 minutes before, or never. One local statement and one remote statement for all
// boards. Throws DbError.
std::vector<KeepRow> PreparaQueryKeepAlive(Session &s, Database &remote, const QString &cliente, const QString &maquina);

// "Listado de Actividad".
class TFLisKeep {
public:
    TFLisKeep(Session &s, const std::vector<KeepRow> &rows, const ListingHeadings &headings);
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource source_;
    report::Layout lay_;
};

// "Listado de eventos": the period's events of the listed boards, a group per machine.
class TFLisRemotoEventos {
public:
    TFLisRemotoEventos(Session &s, const ListingData &data, const ListingHeadings &headings);
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource source_;
    report::Layout lay_;
};

} // namespace ravelmon::telemetry
