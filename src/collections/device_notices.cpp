#include "device_notices.h"

#include "collections/device_transfer.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/session.h"

namespace ravelmon::collections {

namespace {
QString nt(const char *s) { return QString::fromUtf8(s); }
const QString NoticesTable = QStringLiteral("NotificacionesDispositivo");
const QStringList &noticeColumns()
{
    static const QStringList c{nt("Id"), nt("Fecha"), nt("Hora"), nt("Titulo"), nt("Texto"), nt("Usuario")};
    return c;
}
} // namespace

const TableDef *noticeLayout(Session &s)
{
    return s.schema().find(NoticesTable);
}

PendingNotices pendingNotices(Session &s, const QString &device)
{
    PendingNotices p;
    p.section.name = kNoticesSection;
    p.section.columns = noticeColumns();
    SqlQuery q(s.db(), nt("SELECT %1 FROM %2 WHERE Dispositivo = :d AND Enviada = :e ORDER BY Id")
                           .arg(noticeColumns().join(QLatin1Char(',')), NoticesTable));
    q.bind(nt(":d"), device).bind(nt(":e"), false).exec(nt("leyendo las notificaciones pendientes"));
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < noticeColumns().size(); ++i)
            row << q.value(i);
        p.section.rows << row;
        p.ids << q.value(0).toLongLong();
    }
    return p;
}

void markNoticesSent(Session &s, const QList<qlonglong> &ids)
{
    if (ids.isEmpty())
        return;
    Transaction t(s.db());
    SqlQuery q(s.db(), nt("UPDATE %1 SET Enviada = :e WHERE Id = :id").arg(NoticesTable));
    for (qlonglong id : ids)
        q.bind(nt(":e"), true).bind(nt(":id"), id).exec(nt("marcando la notificación como enviada"));
    t.commit();
}

QString noticeFileName(const QString &installation, const QString &device, qlonglong lastId)
{
    return plainFileName(installation + nt("NOT") + device + QLatin1Char('_') + QStringLiteral("%1").arg(lastId, 8, 10, QLatin1Char('0'))
                         + nt(".txt"));
}

int deliverNotices(Session &s, const QString &device, const FtpClient &ftp)
{
    PendingNotices p = pendingNotices(s, device);
    if (p.ids.isEmpty())
        return 0;
    DeviceFile f;
    f.installation = installationId(s);
    f.device = device;
    f.add(deviceFileHeader().name(), {nt("Exportar"), nt("Generado")}).rows << QVariantList{nt("AVISOS"), s.clock().now()};
    f.sections << p.section;
    const QByteArray data = writeDeviceFile(f, [&s](const QString &section) -> const TableDef * {
        if (section == kNoticesSection)
            return noticeLayout(s);
        return section == deviceFileHeader().name() ? &deviceFileHeader() : nullptr;
    });
    const QString name = noticeFileName(f.installation, device, p.ids.last());
    try {
        ftp.upload(kFolderToDevices, name, data);
    } catch (const UserError &e) {
        throw UserError(nt("No se ha podido enviar la notificación al dispositivo %1: %2").arg(device, e.message()));
    }
    markNoticesSent(s, p.ids);
    return int(p.ids.size());
}

} // namespace ravelmon::collections
