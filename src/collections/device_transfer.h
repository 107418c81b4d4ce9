#pragma once

// Reading a device's files into its staging tables, and posting the staging tables into the
// main tables.
//
// Import (DeviceImport::run): every file of the device in the server's "inPC" folder, in name
// order, is downloaded, checked whole, and staged in one step: the staging rows, the
// companions in the main database and a line in the import log. Only then is it removed from
// the server. A file whose content is already in the log was staged before: it is only removed.
//
// Posting (DevicePosting::post): one transaction on the main database per device. Collections
// go through the new collection's save (by column name, with the device's own stamps; the
// readings reach the machine only when it has no later collection); loans and vouchers are
// appended to their ledgers, whose balances are the ledgers' own; load vouchers with their hopper
// mirror; counts, coin changes, breakdowns, events, companions and notes row by row. The staging
// tables are emptied after the commit. A staged collection whose key is already in Recauda
// stops the posting before anything is written.
//
// Exactly once across the two databases: before the main transaction the staging records the
// batch it is posting (GrabPDA); the main transaction records it too (LotesPDA); the staging's
// rows and its mark go together afterwards. Should anything stop between the two commits, the
// next posting or import of that device finds the mark: a batch the main database holds is
// purged from the staging without being posted again; one it does not hold stays staged.

#include <QString>
#include <QStringList>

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

class DeviceImport {
public:
    struct Result {
        QStringList staged;     // files staged now
        QStringList repeated;   // files staged before, only removed from the server
        int events = 0;         // planning events staged now
        bool recoveredPosting = false;   // an interrupted posting's rows were purged first
    };

    DeviceImport(Session &s, FtpClient ftp) : s_(s), ftp_(std::move(ftp)) {}

    // Refuses (UserError) a device outside the staging list; an error of the server or of a
    // file stops at that file, the files before it staged and removed.
    Result run(const QString &device, DeviceType type);

    // Stages one file already read (what run does for each file); false when it was staged before.
    bool stage(const QString &device, DeviceType type, const QString &fileName, const QByteArray &data, int *events = nullptr);

    static inline const QString NothingToImport = QStringLiteral("No hay datos del dispositivo %1 en el servidor");
    // Whether a stage found an interrupted posting's rows and purged them (PostedBefore).
    bool recovered() const { return recovered_; }

private:
    Session &s_;
    FtpClient ftp_;
    bool recovered_ = false;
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
    // Whether the last post found the staged rows already posted by an interrupted posting and
    // only purged them (it then returned 0 and posted nothing).
    bool recovered() const { return recovered_; }

private:
    Session &s_;
    bool recovered_ = false;
};

} // namespace ravelmon::collections
