#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

#include "hopper_estimate.h"
#include "platform/report/report.h"
#include "telemetry_listings.h"

namespace ravelmon {
class Database;
class Session;
}

namespace ravelmon::telemetry {

class ServerAccess;

// The reports of the telemetry listings that are built: the events of a machine (type 2) and
// the activity of every board (type 4). Each layout is plain data a test renders; the window's
// builder previews or prints it.

// What every listing here holds: its rows, its layout and the session it prints for.
class TelemetryListing {
public:
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

protected:
    explicit TelemetryListing(Session &s) : s_(s) {}
    Session &s_;
    report::VectorSource source_;
    report::Layout lay_;
};

// The company name, the title and the heading lines that hold something, filled when the
// report prints.
void listingHeader(Session &s, report::Layout &lay, const QString &heading, const QStringList &lines);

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
std::vector<KeepRow> PreparaQueryKeepAlive(Session &s, const ServerAccess &remote, const QString &cliente, const QString &maquina);

// "Listado de Actividad".
class TFLisKeep : public TelemetryListing {
public:
    TFLisKeep(Session &s, const std::vector<KeepRow> &rows, const ListingHeadings &headings);
};

// "Listado de eventos": the period's events of the listed boards, a group per machine.
class TFLisRemotoEventos : public TelemetryListing {
public:
    TFLisRemotoEventos(Session &s, const ListingData &data, const ListingHeadings &headings);
};

// One machine of the current collection state: its latest board reading beside its last
// collection (the one whose entry counter is the machine's Entrada1). Texts as printed; blank
// where there is no reading or no such collection.
struct CollectionStateRow {
    QString local, nLocal, maquina;   // client code and name; "code  model"
    QString fecha, hora, entrada, salida, bruto, porc;             // latest reading
    QString rFecha, rHora, rEntrada, rSalida, rBruto, rPremios;   // last collection
    Money brutoValue, eurBrutoValue;
    // The same figures as values, each null where its text is empty: the listing prints these,
    // so a workbook takes its counters and amounts as numbers and its dates and times as such.
    QVariant fechaValue, horaValue, entradaValue, salidaValue, porcValue;
    QVariant rFechaValue, rHoraValue, rEntradaValue, rSalidaValue, rPremiosValue;
};
// The rows of type 0 from the machine list and latest readings the dispatch read, with one
// local statement for the collections. Bruto = Paso × (CONTENTRADA − Entrada1) − LibN3 ×
// (CONTSALIDA − Salida1), rounded to the cent; "%" = (CONTSALIDA − Salida1) / (CONTENTRADA −
// Entrada1) × 100, 0 when the entry counter did not move. The counters advance by the rule every
// view counts with (counter_increments.h): with `server`, each board's readings since the
// collection are looked at there (in one read) when the two alone cannot tell. Throws DbError.
std::vector<CollectionStateRow> collectionStateRows(Session &s, const ListingData &data, TelemetryConnection *server = nullptr);

// "Estado de Recaudaciones Actuales": a group per client with the totals of Bruto and of the
// collections' gross (blank when 0).
class TFLisRemoto : public TelemetryListing {
public:
    TFLisRemoto(Session &s, const std::vector<CollectionStateRow> &rows, const QString &cliente, const QString &maquina);
};

// The heading lines of the hopper listings: the client (with the name of the first machine's
// client) and the machine (with its model and client) of the filters.
// The alarm listing adds "Alarmas de hopper".
ListingHeadings hopperHeadings(const std::vector<HopperRow> &rows, const QString &cliente, const QString &maquina, bool alarmas);

// The three listings of the hopper estimate: "Listado de Hoppers" (a group per client, each
// denomination's estimate beside its warning amount on light blue), "Listado de Alarmas"
// (only the machines in alarm, the client's name above its first one) and the current cash
// count (every denomination from 50 down, the total, rows alternating white and light blue).
class TFLisHoppers : public TelemetryListing {
public:
    enum Kind { Hoppers, Alarmas, Arqueo };
    TFLisHoppers(Session &s, Kind kind, const std::vector<HopperRow> &rows, const ListingHeadings &headings);
    // Rows the listing prints (the alarm listing leaves out machines not in alarm).
    int printed() const { return source_.size(); }
};

} // namespace ravelmon::telemetry
