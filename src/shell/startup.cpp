#include "startup.h"

#include "platform/app_paths.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/write_level.h"

namespace ravelmon::shell {

QString StartupSequence::agendaCaptionFor(const QString &t31)
{
    if (t31 != QLatin1String("AGENDA DE EMPRESAS"))
        return QStringLiteral("   ") + t31;
    return QStringLiteral("   Agenda de Empresas varias");
}

bool StartupSequence::wantsStartupListing()
{
    Dataset &p = s_.perundal();
    if (!p.isActive())
        p.open();
    if (p.isEmpty() || !p.field(QStringLiteral("ListNoRec")).asBool())
        return false;
    // Here, unlike the menus, a process missing from the rights table means no listing.
    const auto row = s_.rights().find(410);
    return row && row->ex1 <= s_.nivel();
}

StartupOutcome StartupSequence::run(const StartupUi &ui)
{
    MessageBox &msg = s_.msg();
    s_.liquiPDF = false;
    // A folder we cannot make only matters when a report is exported there.
    AppPaths::ensureDir(s_.paths().impresionesDir());

    try {
        if (!s_.db().isOpen())
            s_.openMain();
        s_.empresa().close();
        s_.empresa().open();
        s_.empresa().first();
    } catch (const std::exception &) {
        msg.warning(QStringLiteral("IMPOSIBLE CONECTAR CON LA BASE DE DATOS"));
        return StartupOutcome::Ended;
    }
    try {
        s_.ayudas().open();
    } catch (const std::exception &) {
        // Help is not needed to work; its window says so when a topic is missing.
    }

    bool usersPresent = false;
    try {
        usersPresent = hasUsers(s_);
        s_.procesos().open();
    } catch (const std::exception &) {
        msg.information(QStringLiteral("NO EXISTE FICHERO DE USUARIOS"));
        return StartupOutcome::Ended;
    }

    s_.versionPrograma = QStringLiteral("10.0.0P");

    if (!usersPresent && (!ui.createFirstUser || !ui.createFirstUser()))
        return StartupOutcome::Ended;

    if (!ui.login)
        return StartupOutcome::Ended;
    const auto input = ui.login();
    if (!input)
        return StartupOutcome::Ended;
    Login login(s_);
    LoginOutcome outcome;
    try {
        outcome = login.accept(input->user, input->password, input->look);
    } catch (const UserError &e) {
        msg.error(e.message());
        return StartupOutcome::Ended;
    }
    if (outcome != LoginOutcome::Accepted) {
        msg.information(Login::message(outcome));
        return StartupOutcome::Ended;
    }

    // What an upgrade of the database put right, kept until a user has seen it: a kill of the
    // opening that did it, or of an earlier start before it showed it, loses none.
    try {
        tellUpgradeNotices(s_.db(), msg, s_.usuarioActual());
    } catch (const UserError &e) {
        msg.error(e.message());
    }

    // The due-date warnings look after their own errors.
    if (ui.dueDateWarnings)
        ui.dueDateWarnings();

    try {
        if (ui.collectorsNotes)
            ui.collectorsNotes();
        alarms_.load(s_);
        if (wantsStartupListing() && ui.startupListing)
            ui.startupListing();
        const QVariant t31 = scalar(s_.db(), QStringLiteral("SELECT T31 FROM ConfigAge WHERE Registro = 2"));
        agendaCaption_ = agendaCaptionFor(t31.toString());
    } catch (const UserError &e) {
        msg.error(e.message());
        windowCaption_.clear();
        return StartupOutcome::Interrupted;
    } catch (const Abort &) {
        // The step has already said what went wrong.
        windowCaption_.clear();
        return StartupOutcome::Interrupted;
    }

    windowCaption_ = QStringLiteral("RAVELMON MÁQUINAS   ") + s_.versionPrograma;
    try {
        s_.tempDb();
    } catch (const UserError &) {
        // The listings that need it report it when they run.
    }
    if (ui.quickAccess)
        ui.quickAccess();
    s_.BuscaEmpresaPredeterminada();
    if (ui.background)
        ui.background();
    return StartupOutcome::Ready;
}

} // namespace ravelmon::shell
