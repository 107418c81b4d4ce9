#pragma once

// Reading a device's files into its staging tables, and posting the staging tables into the
// main tables.
//
// Import (DeviceImport::run): every file of the device in the server's "inPC" folder, in name
// order, is downloaded, checked whole, and staged in one step: the staging rows, the
// companions in the main database and a line in the import log. Only then is it removed from
// the server. A row is known by what the device wrote of it: what it says (never a value the
// posting works out again, a balance) and the file and line it came in (kTakenRows, recorded
// with the staged rows). A row the same file brought from the same line, or one the device told
// apart by its hour or key and taken before, came before and is not taken again (Result::known);
// a file of nothing else is only removed. A row equal to one taken from another file with
// nothing to tell them apart (a loan, another voucher, a note) is held for the user's decision
// (kHeldRows, heldRows, decideHeldRow), and its file stays on the server until then. A
// collection already staged or stored is not taken, listed (Result::present), and the file's
// other rows are.
//
// Before anything of a file is staged its rows are checked (each refusal names the file and the
// line): the clients and machines they name are in the main tables, a collection's machine is
// installed at its client, a machine has one collection a day in the file; a row of a keyed
// table (breakdown, cash count) comes once and is neither staged nor stored already, a load
// voucher naming a client is of a machine installed there, and a collection's companions name a
// client and machine held. A refused file stays on the server until it is set aside
// (DeviceImport::setAside).
//
// Posting (DevicePosting::post): one transaction on the main database per device. Collections,
// in date order, go through the new collection's save (by column name, with the device's own
// stamps; the readings reach the machine only when it has no later collection); loans and
// vouchers are appended to their ledgers, whose balances are the ledgers' own; load vouchers
// with their hopper mirror; counts, coin changes, breakdowns, events, companions and notes row
// by row, and a collection's companions are the device's own. The staging tables are emptied
// after the commit. A staged collection whose key is already in Recauda, or any staged row the
// checks above (stagedRowFault) refuse, stops the posting with nothing written, each named; a
// write that fails names its row too. What the user could not put right in the review (a
// breakdown or cash count whose key is stored by then, a cash count, coin change or note
// refused) is held for the user's decision before the posting, never stopping it.
//
// Exactly once across the two databases: before the main transaction the staging records the
// batch it is posting (GrabPDA); the main transaction records it too (LotesPDA); the staging's
// rows and its mark go together afterwards. Should anything stop between the two commits, the
// next posting or import of that device finds the mark: a batch the main database holds is
// purged from the staging without being posted again; one it does not hold stays staged.

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "platform/ftp.h"
#include "platform/schema.h"

namespace ravelmon {
class Database;
class Session;
}

namespace ravelmon::collections {

struct DeviceFile;

enum class DeviceType { Android, Iphone };
QString deviceTypeName(DeviceType t);   // "ANDROID", "IPHONE": how a file names its device

// The header section of every file, both ways ("Dispositivo"): the device's type, what the file
// carries, when it was made, the collector taking the route, and the server account of a "Conf. FTP".
const TableDef &deviceFileHeader();
// The control record's installation identifier ID.
QString installationId(Session &s);

// The device file server's account: the control record's own (DIRFTP, USUARIOFTP, PASSFTP) when
// FTPDISPOSITIVOS is 1; else the installation's setting (FtpServidor, FtpUsuario, FtpClave), or
// the record's when that setting names no server (the only account the installation has is the
// one typed in the configuration page).
FtpAccount deviceFtpAccount(Session &s);
// A client of that account; refused, saying where the server is set, when none is.
FtpClient deviceFtp(Session &s);
inline const QString kNoDeviceFtp = QStringLiteral(
    "No está configurado el servidor FTP de los dispositivos: indique Servidor, Usuario y Contraseña en el grupo "
    "\"FTP de Dispositivos\" de la página \"Configuración\" (Archivo, Configuración de Empresa).");

inline const QString kFolderFromDevices = QStringLiteral("inPC");
inline const QString kFolderToDevices = QStringLiteral("outPC");
// Beside them: the device files the office set aside after the import refused them.
inline const QString kFolderSetAside = QStringLiteral("Apartados");

// The layout of a section of a device file (staging prefixes, companions, the route's tables).
const TableDef *deviceSectionLayout(Session &s, const QString &section);

// Settles what an interrupted posting of the device left (see above). Returns true when the
// staged rows were already in the main tables and have been purged from the staging.
bool settleInterruptedPosting(Session &s, const QString &device);
// Whether the device has anything staged that a posting would carry to the main tables.
bool hasPostableData(Session &s, const QString &device);
inline const QString PostedBefore = QStringLiteral(
    "Los datos del dispositivo %1 ya se habían grabado en una grabación que no llegó a terminar; "
    "se han quitado del fichero auxiliar sin grabarlos otra vez.");

// A staged row as a message names it: "Recaudación del 10/12/2026, cliente 00001, máquina 0004".
// `prefix` is the staging table's ("RecPDA", "PrePDA"...), `row` its columns by name.
QString stagedRowName(const QString &prefix, const QVariantMap &row);
// Why the posting refuses a staged row, empty when it takes it: a client or machine it names that
// the main tables do not hold, a collection's machine installed at another client, a value beyond
// what its column admits, or a collection the new-collection window would refuse for its days
// (dated before the machine's latest collection at the client: CollectionArithmetic's
// TaxDaysWarning). The review shows it for the collection at hand.
QString stagedRowFault(Session &s, const QString &prefix, const QVariantMap &row);

// A row waiting for the user's decision (DudasPDA): one the import could not tell from a row
// taken before from another file (a loan, another voucher or a note of the same day, client and
// amount: the device writes no hour of them), or one the posting found stored already under its
// key. Taken, it is staged as a row of its own; left, it goes; either way a file that brings it
// again from the same line is known by it.
struct DeviceHeldRow {
    qlonglong id = 0;
    QString name;   // as a message names it, with the values it gives: "Préstamo de recaudación del 10/12/2026, cliente 00001 (Haber 50,00 €)"
    QString file;   // the file and line it came in (empty: set aside by the posting)
    int line = 0;
    QString why;    // "igual a la de XDIS003_1.txt, línea 10"
};
QList<DeviceHeldRow> heldRows(Session &s, const QString &device);
void decideHeldRow(Session &s, const QString &device, qlonglong id, bool take);
inline const QString HeldRowQuestion = QStringLiteral(
    "%1\n\n¿Desea tomarla? Sí: se toma como una fila más; No: se deja, como una fila enviada otra vez; Cancelar: decidir más tarde.");

class DeviceImport {
public:
    struct Result {
        QStringList staged;     // files staged now
        QStringList repeated;   // files staged before, only removed from the server
        QStringList known;      // files staged now with rows taken before, not taken again: "name (líneas 7, 9)"
        QStringList present;    // files staged now with collections already staged or stored, not taken: "name (línea 7: ...)"
        QStringList held;       // files staged now with rows equal to others taken before, held for the user's decision
        QStringList waiting;    // files left on the server while a row of theirs waits for that decision
        int events = 0;         // planning events staged now
        bool recoveredPosting = false;   // an interrupted posting's rows were purged first
    };

    DeviceImport(Session &s, FtpClient ftp) : s_(s), ftp_(std::move(ftp)) {}

    // Refuses (UserError) a device outside the staging list; an error of the server or of a
    // file stops at that file, the files before it staged and removed. Returns what every run
    // of this import has done so far (result()).
    Result run(const QString &device, DeviceType type);
    const Result &result() const { return result_; }

    // Stages one file already read (what run does for each file); false when it was staged before.
    bool stage(const QString &device, DeviceType type, const QString &fileName, const QByteArray &data, int *events = nullptr);

    // The file the last run or stage refused (its content, or the staging of it), which stays on
    // the server and stops the device's later files; none after a failure of the server.
    struct Refused {
        QString name;
        QByteArray data;
    };
    const std::optional<Refused> &refusedFile() const { return refused_; }
    // Sets that file aside: a copy goes to the server's folder kFolderSetAside, named after it
    // with the moment (XDIS003_apartado_20261213_103000.txt: moved back to "inPC" it is imported
    // again), and then it leaves "inPC". Returns the copy's name.
    QString setAside();

    // What the window says of an import: the files staged now, and those staged before, of
    // which nothing was taken.
    static QString summary(const QString &device, const Result &r);

    static inline const QString KnownRows =
        QStringLiteral("Filas que ya se habían tomado antes y no se han tomado otra vez: ");
    static inline const QString PresentCollections =
        QStringLiteral("Recaudaciones que ya estaban y no se han tomado otra vez (se han tomado las demás filas de su fichero): ");
    static inline const QString HeldRows = QStringLiteral(
        "Filas iguales a otras ya tomadas de otro fichero, que pueden ser nuevas o las mismas enviadas otra vez; decida en la "
        "revisión si se toman: ");
    static inline const QString WaitingFiles =
        QStringLiteral("Quedan en el servidor hasta que decida sobre sus filas: ");
    static inline const QString NothingToImport = QStringLiteral("No hay datos del dispositivo %1 en el servidor");
    static inline const QString SetAsideQuestion = QStringLiteral(
        "%1\n\n¿Desea apartar el fichero %2? Se moverá a la carpeta %3 del servidor, donde queda para revisarlo, "
        "y se importarán los siguientes ficheros del dispositivo.");
    static inline const QString SetAsideDone = QStringLiteral("El fichero %1 se ha apartado en la carpeta %2 del servidor como %3.");
    // Whether a stage found an interrupted posting's rows and purged them (PostedBefore).
    bool recovered() const { return recovered_; }

private:
    bool stageFile(const QString &device, DeviceType type, const QString &fileName, const QByteArray &data, int *events);
    // The rows of the file that wait for the user's decision.
    int heldRowsOf(const QString &device, const QString &fileName);

    Session &s_;
    FtpClient ftp_;
    bool recovered_ = false;
    QStringList knownLines_;   // the lines of the file staged last whose rows came before
    QStringList present_;      // its collections already there: "línea 7: ..."
    QStringList held_;         // its rows held for the user's decision: "línea 10: ..."
    Result result_;
    std::optional<Refused> refused_;
};

class DevicePosting {
public:
    explicit DevicePosting(Session &s) : s_(s) {}

    // Posts every staged table of the device, exactly once. Throws UserError (nothing written) when a staged
    // collection's key is already in Recauda, listing them, or when a write fails.
    // Returns the number of collections posted.
    int post(const QString &device);

    // The staged collections whose key is already in Recauda, as "dd/MM/yyyy client machine".
    QStringList alreadyPosted(const QString &device);

    static inline const QString AlreadyPosted =
        QStringLiteral("Estas recaudaciones ya están grabadas; no se ha grabado nada:\n");
    static inline const QString RowsRefused = QStringLiteral(
        "No se ha grabado nada: corrija o borre en la revisión del dispositivo estos datos:\n");
    // Whether the last post found the staged rows already posted by an interrupted posting and
    // only purged them (it then returned 0 and posted nothing).
    bool recovered() const { return recovered_; }
    // The staged rows the last post found stored already under their key (a cash count, a
    // breakdown the office stored meanwhile): held for the user's decision, never posting.
    const QStringList &heldBack() const { return heldBack_; }
    static inline const QString HeldBack = QStringLiteral(
        "Estas filas ya estaban grabadas con su clave y no se han grabado; decida en la revisión si se toman o se dejan:\n");

private:
    Session &s_;
    bool recovered_ = false;
    QStringList heldBack_;
};

} // namespace ravelmon::collections
