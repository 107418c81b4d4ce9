/*
 * Seeds the local tables the telemetry listings read (clients, machines with their board IMEI,
 * collections) through one database reference, and gives tests a bounded wait for results that
 * arrive through the Qt event loop. Each helper is one parameterised INSERT, so rows land exactly
 * as given and tests control every column they rely on.
 */
#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <functional>
#include <QString>
#include <QTime>

#include "platform/database.h"

namespace ravelmon::test {

// Local rows of the telemetry listings' tests: clients, machines with boards, collections.
struct TelemetryWorld {
    // A reference member, so a world is built with aggregate syntax around a database that must
    // outlive it.
    Database &db;

    void client(const QString &code, const QString &name)
    {
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES (:c, :n)"), {{QStringLiteral(":c"), code}, {QStringLiteral(":n"), name}});
    }
    // An invalid (default) revision date is stored as NULL rather than as an empty string.
    void machine(const QString &code, const QString &client, const QString &imei, const QString &modelo = QStringLiteral("CIRSA"),
                 const QDate &fechaRevisado = {})
    {
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, IMEI, Modelo, FechaRevisado) VALUES (:c, :l, :i, :m, :f)"),
                {{QStringLiteral(":c"), code},
                 {QStringLiteral(":l"), client},
                 {QStringLiteral(":i"), imei},
                 {QStringLiteral(":m"), modelo},
                 {QStringLiteral(":f"), fechaRevisado.isValid() ? QVariant(fechaRevisado.toString(Qt::ISODate)) : QVariant()}});
    }
    // The time goes in with seconds ("HH:mm:ss"), so 9:05 becomes "09:05:00".
    void collection(const QString &machine, const QString &client, const QDate &fecha, const QTime &hora)
    {
        execute(db, QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Hora) VALUES (:f, :c, :m, :h)"),
                {{QStringLiteral(":f"), fecha.toString(Qt::ISODate)},
                 {QStringLiteral(":c"), client},
                 {QStringLiteral(":m"), machine},
                 {QStringLiteral(":h"), hora.toString(QStringLiteral("HH:mm:ss"))}});
    }
};

// Lets queued results arrive until `done` holds; bounded, so a fault fails instead of hanging.
inline bool waitFor(const std::function<bool()> &done)
{
    // Thirty seconds in all, each pass handling events for at most 50 ms before checking `done`
    // again.
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Checked once more after the loop, so a condition that became true as the deadline expired
    // still counts as success.
    return done();
}

} // namespace ravelmon::test
