#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "parties/client_agenda.h"
#include "parties/client_record.h"
#include "parties/ledger.h"
#include "platform/code_name.h"
#include "platform/rights.h"

namespace ravelmon {
class Dataset;
class Session;
namespace parties {

class HolderChangeRecorder;

// Pages of the clients window, by index.
enum ClientsPage {
    PageGeneral = 0, PageMaquinas, PageRecaudaciones, PageHistorico, PageGraficos, PagePrestamos, PageVales,
    PageAverias, PageFacturas, PageAgenda, PageCount
};
QString clientsPageCaption(int page);

// What an opening mode of the clients window does.
struct ClientsOpening {
    int page = PageGeneral;
    bool searchFirst = false;
};
ClientsOpening clientsOpening(int mode);

// The rights of the clients window's processes, as the window applies them when shown.
struct ClientsRights {
    int navigatorMask = nav::FullSet;
    bool recordButtons = true;            // planning, map, Word, Excel
    bool bulletins = true;
    std::array<Access, PageCount> pages{}; // Hidden, BrowseOnly (the page's data disabled), Full
    bool historyNavigator = true;
    bool breakdownsNavigator = true;
    bool invoiceConsult = true;
    bool agendaLabels = true;
};

// The clients window's working tables and their rules, apart from its widgets. It lives for
// the whole run with the window; the new-collection, cash-count, installation and
// authorisation windows work on its current client and machine through it.
class ClientsHub : public QObject {
    Q_OBJECT
public:
    // The clients window's process: its Ex2 guards the clients' data.
    static constexpr int ClientsProcess = 101;

    explicit ClientsHub(Session &s, QObject *parent = nullptr);
    ~ClientsHub() override;

    Session &session() { return s_; }
    ClientRecord &record() { return *record_; }

    // The tables other windows use; a table the program does not keep yet is absent.
    Dataset &TClientes() { return *clientes_; }
    Dataset &TMaquinas() { return *maquinas_; }
    Dataset &THistoricoRec() { return *historico_; }
    Dataset &THistoMaq() { return *histoMaq_; }
    Dataset &TAverias() { return *averias_; }
    Dataset &TZonas() { return *zonas_; }
    Dataset &TEmpleados() { return *empleados_; }
    Dataset &TEmpre() { return *empre_; }
    Dataset &TTipoLocales() { return *tipoLocales_; }
    Dataset &TCargas() { return *cargas_; }
    Dataset &TInstala() { return *instala_; }
    Dataset &TEventos() { return *eventos_; }
    Dataset &THopper() { return *hopper_; }
    Dataset &TReparto() { return *reparto_; }
    Dataset *TFacturas() { return facturas_.get(); }
    Dataset *TFacturasVarias() { return facturasVarias_.get(); }
    LedgerBook &ledger(LedgerKind k) { return *ledgers_[size_t(k)]; }
    // The agenda page's row and labels.
    ClientAgenda &agenda() { return *agenda_; }
    Dataset &TPrestamos() { return ledger(LedgerKind::Prestamos).dataset(); }
    Dataset &TPrestaRec() { return ledger(LedgerKind::PrestamosRec).dataset(); }
    Dataset &TPrestaPer() { return ledger(LedgerKind::PrestamosPer).dataset(); }
    Dataset &TVales() { return ledger(LedgerKind::Vales).dataset(); }
    Dataset &TValesCarga() { return ledger(LedgerKind::ValesCarga).dataset(); }

    // The current client's code ("" when none).
    QString codigo() const;
    // Showing the window: the lookups and the client table.
    void openMainTables();
    // Closing it: every table it opened.
    void closeAll();
    // Changing page: the previous page's tables close, the new page's open. Tables that could not
    // be opened (the server gone) are opened again as the next client is reached.
    void showPage(int page);
    // What is being typed on the page shown (an agenda row, a breakdown, a ledger row) stored,
    // as it is before the page's tables close; a refusal (a date that is none, a field left
    // empty) is thrown with the typing left as it was.
    void storePageRecords();
    int page() const { return page_; }
    // Locates a client by code; false when it is not among the browsed clients.
    bool locateClient(const QString &codigo);
    // Where the window opens: on `codigo` (the client last shown) when it is still there, else
    // on the first client that is not the warehouse or the scrapyard.
    void showClientOrFirst(const QString &codigo);

    ClientsRights rights();
    // "Instalar una Máquina" is offered only for a real client.
    bool installAllowed() const;
    // "Consultar" of the invoices page: refused below level 2.
    bool mayConsultInvoice();

    // The lists of the lookups.
    QStringList zonas();
    QStringList empleados();
    // Companies by code, each with its name, for the company look-up.
    QList<CodeName> empresas();
    QStringList tiposCliente();

    // Fields of a machine were written outside the machine tables (an authorisation assigned
    // or withdrawn): the hub's machine table follows, and so do the listeners of `machineStored`.
    void machineFieldsStored(const QString &codigo, const QStringList &fields);

signals:
    // The current client changed (another client, or its data).
    void clientChanged();
    // See machineFieldsStored: the machine window's table listens.
    void machineStored(const QString &codigo, const QStringList &fields);

private:
    void closePageTables();
    Session &s_;
    std::unique_ptr<Dataset> clientes_, maquinas_, historico_, histoMaq_, averias_, zonas_, empleados_, empre_,
        tipoLocales_, cargas_, instala_, eventos_, hopper_, reparto_, facturas_, facturasVarias_;
    std::unique_ptr<ClientRecord> record_;
    std::unique_ptr<HolderChangeRecorder> holderChanges_;
    std::array<std::unique_ptr<LedgerBook>, 5> ledgers_;
    std::unique_ptr<ClientAgenda> agenda_;
    int page_ = PageGeneral;
    bool pageUnread_ = false;   // the page's tables could not all be opened
};

} // namespace parties
} // namespace ravelmon
