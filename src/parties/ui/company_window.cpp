/*
 * Builds and runs the company maintenance dialog. It has six tabs: general data, charts,
 * accounting link, percentage table, configuration and utilities. DataBinder objects tie their
 * edits to the session's empresa and perundal datasets and to the hub's TReparto table. The
 * constructor builds every page once. Each opening goes through open, which reads the presets and
 * calls prepare: that begins the hub, applies rights, refreshes every binder and picks the page;
 * open then emits opened and shows the dialog modally. CompanyHub decides rights, the landing
 * page, whether a company may be added or deleted, and whether the window may close; this class
 * only reflects those answers in widgets. Utilities, percentage-table printing and document
 * attaching come in through addUtility and the optional printPercentageTable and attachDocument
 * callables, which may be empty.
 */
#include "company_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "parties/company_record.h"
#include "platform/guarded.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/skins.h"
#include "platform/ui/whole_spin_box.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

namespace {

// Decodes a UTF-8 literal. The captions carry accented letters, so decoding them as Latin-1 would
// garble them; field names, which are plain ASCII, use fromLatin1 instead.
QString tr8(const char *s) { return QString::fromUtf8(s); }

// Percentage table navigator: first, prior, next, last, insert, delete, post, cancel.
constexpr int PercentageNavigator = nav::First | nav::Prior | nav::Next | nav::Last | nav::Insert | nav::Delete
                                    | nav::Post | nav::Cancel;

// A greyed label used where a value is kept in another window, such as "Definida en Clientes".
// Disabling it keeps it from looking like something the user can edit.
QLabel *fixedText(const char *text)
{
    auto *l = new QLabel(QString::fromUtf8(text));
    l->setEnabled(false);
    return l;
}

} // namespace

// The hub is created before any page is built, because the percentage page binds directly to
// hub_->TReparto(). Tabs are added in a fixed order, and the Charts, Accounting, Percentage,
// Configuration and Utilities constants used as indexes below must match that order.
TFEmpresa::TFEmpresa(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    hub_ = std::make_unique<CompanyHub>(s_);
    setWindowTitle(tr8("Mantenimiento de Empresa Operadora y Sub-Empresas"));

    PageControl = new QTabWidget(this);
    PageControl->addTab(buildGeneralPage(), tr8("             Control de Empresas         "));
    PageControl->addTab(buildChartsPage(), tr8("      Gráficos de Empresas     "));
    PageControl->addTab(buildAccountingPage(), tr8("      Enlace contable   "));
    PageControl->addTab(buildPercentagePage(), tr8("    Tabla de porcentajes  "));
    PageControl->addTab(buildConfigurationPage(), tr8("   Configuración  "));
    PageControl->addTab(buildUtilitiesPage(), tr8("     Utilidades    "));
    // The percentage table starts without a tab; only showPage reveals it, and only for one
    // opening.
    PageControl->setTabVisible(Percentage, false);
    // Every tab shown stands whole: the window is never narrower than its tabs (the percentage
    // table's, shown for one opening, widens it), so none hides behind a scroll arrow.
    PageControl->tabBar()->setUsesScrollButtons(false);

    auto *cerrarBtn = new QPushButton(tr8("Cerrar"), this);
    // Closing goes through cerrar so the current company is saved first. A failed save keeps the
    // window open.
    connect(cerrarBtn, &QPushButton::clicked, this, &TFEmpresa::cerrar);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cerrarBtn);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(bottom);
    resize(1000, 680);

    // State and row changes of the company dataset both re-evaluate the new and delete buttons,
    // since the hub's answers follow the current row and whether it is being edited.
    connect(&s_.empresa(), &Dataset::stateChanged, this, &TFEmpresa::updateCompanyButtons);
    connect(&s_.empresa(), &Dataset::rowsChanged, this, &TFEmpresa::updateCompanyButtons);
}

TFEmpresa::~TFEmpresa() = default;

// Lets the binder create the edit suited to the field, then binds it. A positive width caps the
// edit (for example 180 for "CIF"); any other width leaves it free to widen with its form.
QLineEdit *TFEmpresa::companyEdit(DataBinder *binder, const QString &field, int width)
{
    auto *e = binder->newEdit(field);
    binder->bind(e, field);
    if (width > 0)
        e->setMaximumWidth(width);
    return e;
}

QWidget *TFEmpresa::buildGeneralPage()
{
    auto *page = new QWidget;
    // Each page that edits empresa gets its own binder on the same dataset. This lets applyRights
    // make the general data read-only independently of the settings.
    binderGeneral_ = new DataBinder(s_.empresa(), s_.msg(), this);
    DataBinder *b = binderGeneral_;

    auto *company = new QGroupBox(tr8(" Datos de la Empresa operadora"));
    auto *cf = new QFormLayout(company);
    auto *control = new QLineEdit;
    // The Control code is bound with TextRule::Code, unlike the other general fields.
    b->bind(control, QStringLiteral("Control"), TextRule::Code);
    control->setMaximumWidth(180);
    codeBtn_ = new QToolButton;
    codeBtn_->setText(QStringLiteral("..."));
    codeBtn_->setToolTip(tr8("Elegir empresa"));
    // The company list is not stored. It is rebuilt by fillCodeMenu each time the menu is about to
    // show, so it reflects companies added or deleted since.
    codeMenu_ = new QMenu(codeBtn_);
    codeBtn_->setMenu(codeMenu_);
    codeBtn_->setPopupMode(QToolButton::InstantPopup);
    connect(codeMenu_, &QMenu::aboutToShow, this, &TFEmpresa::fillCodeMenu);
    auto *controlRow = new QHBoxLayout;
    controlRow->addWidget(control);
    controlRow->addWidget(codeBtn_);
    controlRow->addStretch();
    cf->addRow(tr8("Control "), controlRow);
    cf->addRow(tr8("Empresa "), companyEdit(b, QStringLiteral("Empresa")));
    cf->addRow(tr8("Número E.O."), companyEdit(b, QStringLiteral("EO"), 220));
    cf->addRow(tr8("C.I.F. "), companyEdit(b, QStringLiteral("CIF"), 180));
    cf->addRow(tr8("Dirección "), companyEdit(b, QStringLiteral("Domicilio")));
    auto *town = new QHBoxLayout;
    town->addWidget(companyEdit(b, QStringLiteral("CodPostal"), 90));
    town->addWidget(companyEdit(b, QStringLiteral("Poblacion")));
    cf->addRow(tr8("C.P.  /  Población "), town);
    cf->addRow(tr8("Provincia "), companyEdit(b, QStringLiteral("Provincia")));
    cf->addRow(tr8("Telefono "), companyEdit(b, QStringLiteral("Tel1"), 180));
    cf->addRow(tr8("Fax "), companyEdit(b, QStringLiteral("Tel2"), 180));
    cf->addRow(tr8("Email "), companyEdit(b, QStringLiteral("Mail1")));
    auto *isDefault = new QCheckBox(tr8("Empresa predeterminada"));
    b->bind(isDefault, QStringLiteral("EmpresaPredeterminada"));
    cf->addRow(QString(), isDefault);

    auto *repre = new QGroupBox(tr8(" Datos del Representante"));
    auto *rf = new QFormLayout(repre);
    rf->addRow(tr8("Representante "), companyEdit(b, QStringLiteral("Repre")));
    rf->addRow(tr8("Nif "), companyEdit(b, QStringLiteral("NifRepre"), 180));
    rf->addRow(tr8("Dirección "), companyEdit(b, QStringLiteral("DomiRepre")));
    auto *rtown = new QHBoxLayout;
    rtown->addWidget(companyEdit(b, QStringLiteral("CPRepre"), 90));
    rtown->addWidget(companyEdit(b, QStringLiteral("PoblaRepre")));
    rf->addRow(tr8("C.P.  /  Población "), rtown);
    rf->addRow(tr8("Provincia "), companyEdit(b, QStringLiteral("ProviRepre")));

    navEmpresa_ = new DbNavigator(s_.msg());
    navEmpresa_->setDataset(&s_.empresa());
    // Starts with the full button set; applyRights narrows it to the session's rights at every
    // opening.
    navEmpresa_->setVisibleButtons(CompanyPageRights::FullNavigator);

    nuevaBtn_ = new QPushButton(tr8("Nueva empresa"));
    borrarBtn_ = new QPushButton(tr8("Borrar empresa"));
    // The buttons are re-evaluated after the action even when guarded caught a failure, because a
    // half-done operation may still have moved the dataset.
    connect(nuevaBtn_, &QPushButton::clicked, this, [this] {
        guarded(s_.msg(), [this] { newCompany(s_); });
        updateCompanyButtons();
    });
    connect(borrarBtn_, &QPushButton::clicked, this, [this] {
        guarded(s_.msg(), [this] { deleteCompany(s_); });
        updateCompanyButtons();
    });

    pdfBtn_ = new QToolButton;
    pdfBtn_->setText(QStringLiteral("Pdf"));
    pdfMenu_ = new QMenu(pdfBtn_);
    pdfBtn_->setMenu(pdfMenu_);
    pdfBtn_->setPopupMode(QToolButton::InstantPopup);
    // The event filter rebuilds this menu when the mouse enters the button, so the document list
    // is current before the popup opens.
    pdfBtn_->installEventFilter(this);
    jpgBtn_ = new QToolButton;
    jpgBtn_->setText(QStringLiteral("Jpg"));
    jpgMenu_ = new QMenu(jpgBtn_);
    jpgBtn_->setMenu(jpgMenu_);
    jpgBtn_->setPopupMode(QToolButton::InstantPopup);
    jpgBtn_->installEventFilter(this);

    auto *tools = new QHBoxLayout;
    tools->addWidget(navEmpresa_);
    tools->addSpacing(12);
    tools->addWidget(nuevaBtn_);
    tools->addWidget(borrarBtn_);
    tools->addStretch();
    tools->addWidget(pdfBtn_);
    tools->addWidget(jpgBtn_);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(tools);
    layout->addWidget(company);
    layout->addWidget(repre);
    layout->addStretch();
    return page;
}

QWidget *TFEmpresa::buildChartsPage()
{
    // The company statistics charts are brought by the collection reports (a plug of the registry).
    auto *page = new QWidget;
    // The page only gets a fixed object name and an empty vertical layout, so widgets can be added
    // to page->layout() after construction without creating a layout.
    page->setObjectName(QStringLiteral("PaginaGraficos"));
    new QVBoxLayout(page);
    return page;
}

QWidget *TFEmpresa::buildAccountingPage()
{
    auto *page = new QWidget;
    binderAccounting_ = new DataBinder(s_.empresa(), s_.msg(), this);
    DataBinder *b = binderAccounting_;
    // Every accounting sub-account edit is kept between 110 and 160 pixels wide, so both grid
    // columns line up.
    auto edit = [&](const char *field) {
        QLineEdit *e = companyEdit(b, QString::fromLatin1(field), 160);
        e->setMinimumWidth(110);
        return e;
    };
    // A checkbox bound to a flag field, captioned to say the sub-account is defined per client
    // instead.
    auto clientsBox = [&](const char *field) {
        auto *c = new QCheckBox(tr8(" Definidas en Clientes"));
        b->bind(c, QString::fromLatin1(field));
        return c;
    };

    auto *invoices = new QGroupBox(tr8(" Subcuentas de Facturas"));
    auto *g = new QGridLayout(invoices);
    int row = 0;
    // Places a label/widget pair in the grid: col 0 fills grid columns 0 and 1, col 1 fills
    // columns 2 and 3. For example, add("Servicio…", w, 1) puts the label at column 2 and w at
    // column 3 of the current row. Since row is captured by reference, each ++row below moves the
    // next pair down.
    auto add = [&](const char *caption, QWidget *w, int col = 0) {
        g->addWidget(new QLabel(tr8(caption)), row, col * 2);
        g->addWidget(w, row, col * 2 + 1);
    };
    add("Ingresos Máquinas tipo A ", edit("IngresosA"));
    add("Servicio Máquinas tipo A ", edit("GastosA"), 1);
    ++row;
    add("Ingresos Máquinas tipo B ", edit("IngresosB"));
    add("Servicio Máquinas tipo B ", edit("GastosB"), 1);
    ++row;
    add("Ingresos Máquinas tipo J ", edit("IngresosJ"));
    add("Servicio Máquinas tipo J ", edit("GastosJ"), 1);
    ++row;
    // The two checkboxes sit under the edit columns (1 and 3), beneath the tipo J income and
    // service edits.
    g->addWidget(clientsBox("IngresosCli"), row, 1);
    g->addWidget(clientsBox("GastosCli"), row, 3);
    ++row;
    add("Iva repercutido Máq. Tipo A ", edit("IvaReperA"));
    add("Iva soportado Máq. tipo A ", edit("IvaSopA"), 1);
    ++row;
    add("Iva repercutido Máq. Tipo J ", edit("IvaReperJ"));
    add("Iva soportado Máq. tipo B ", edit("IvaSopB"), 1);
    ++row;
    add("Caja ", edit("Caja"));
    add("Iva soportado Máq. tipo J ", edit("IvaSopJ"), 1);
    ++row;
    add("Clientes varios ", edit("ClientesVarios"));
    ++row;
    g->addWidget(clientsBox("ClientesVariosCli"), row, 1);

    // Builds a box pairing a fixed "defined elsewhere" note with the one editable financial
    // sub-account bound to field.
    auto financial = [&](const char *title, const char *field, const char *elsewhere) {
        auto *box = new QGroupBox(tr8(title));
        auto *f = new QFormLayout(box);
        f->addRow(tr8("Subcuenta cliente "), fixedText(elsewhere));
        f->addRow(tr8("Subcuenta financiera "), edit(field));
        return box;
    };
    auto *loans = financial(" Préstamos a Clientes", "FinanPresta", "Definida en Clientes");
    auto *vouchers = financial(" Vales a Clientes", "FinanVales", "Definida en Clientes");
    gastosMaquinas_ = new QGroupBox(tr8("  Gastos Máquinas"));
    {
        auto *f = new QFormLayout(gastosMaquinas_);
        f->addRow(tr8("Subcuenta gasto "), fixedText("Definida en Máquinas"));
        f->addRow(tr8("Subcuenta financiera "), edit("FinanGtosMaq"));
    }
    // Its financial sub-account edit is bound like the others, but the box starts hidden.
    gastosMaquinas_->setVisible(false);
    auto *loads = new QGroupBox(tr8("  Vales carga Máquinas"));
    {
        auto *f = new QFormLayout(loads);
        f->addRow(tr8("Subcuenta Vales de carga "), edit("FinanCargasMaq"));
        f->addRow(tr8("Subcuenta financiera "), edit("FinanCargasCaja"));
    }

    auto *others = new QHBoxLayout;
    others->addWidget(loans);
    others->addWidget(vouchers);
    others->addWidget(gastosMaquinas_);
    others->addWidget(loads);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(invoices);
    layout->addLayout(others);
    layout->addStretch();
    return page;
}

QWidget *TFEmpresa::buildPercentagePage()
{
    auto *page = new QWidget;
    auto *title = new QLabel(tr8("TABLA % RECAUDACION"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);

    auto *grid = new DbGrid;
    grid->setMessageBox(&s_.msg());
    // The grid shows the two TReparto columns, "Hasta" and "Reparto", each 140 pixels wide. The
    // binder below edits whichever row is current beside it.
    grid->setDataset(hub_->TReparto(), {{QStringLiteral("Hasta"), tr8("Hasta importe"), 140},
                                 {QStringLiteral("Reparto"), tr8("% Margen Empresa"), 140}});
    binderReparto_ = new DataBinder(hub_->TReparto(), s_.msg(), this);
    auto *hasta = new QLineEdit;
    binderReparto_->bind(hasta, QStringLiteral("Hasta"));
    auto *share = new QLineEdit;
    binderReparto_->bind(share, QStringLiteral("Reparto"));
    auto *form = new QFormLayout;
    form->addRow(tr8("Hasta importe"), hasta);
    form->addRow(tr8("% Margen Empresa"), share);

    navReparto_ = new DbNavigator(s_.msg());
    navReparto_->setDataset(&hub_->TReparto());
    // Limited to PercentageNavigator: moving, inserting, deleting, posting and cancelling rows.
    navReparto_->setVisibleButtons(PercentageNavigator);

    printBtn_ = new QPushButton(tr8("Imprimir Tabla de porcentajes "));
    connect(printBtn_, &QPushButton::clicked, this, [this] {
        // Does nothing while no printer callable is set; updateCompanyButtons also disables the
        // button in that case. checkBrowseMode runs first so the table is in browse mode when the
        // report reads it. Both calls run inside guarded with the session's message box.
        if (printPercentageTable)
            guarded(s_.msg(), [this] {
                hub_->TReparto().checkBrowseMode();
                printPercentageTable();
            });
    });

    auto *side = new QVBoxLayout;
    side->addWidget(navReparto_);
    side->addLayout(form);
    side->addWidget(printBtn_);
    side->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(grid, 1);
    body->addLayout(side);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addLayout(body);
    return page;
}

QWidget *TFEmpresa::buildConfigurationPage()
{
    // Installation settings live in perundal and invoice settings in empresa. Each gets its own
    // binder so applyRights can lock both without touching the general page's binder.
    binderPerundal_ = new DataBinder(s_.perundal(), s_.msg(), this);
    binderSettings_ = new DataBinder(s_.empresa(), s_.msg(), this);
    DataBinder *p = binderPerundal_;
    DataBinder *e = binderSettings_;

    // Creates an edit suited to the field and binds it with the given text rule; None applies when
    // no rule is given.
    auto text = [](DataBinder *b, const char *field, TextRule rule = TextRule::None) {
        auto *w = b->newEdit(QString::fromLatin1(field));
        b->bind(w, QString::fromLatin1(field), rule);
        return w;
    };
    // Passwords stay masked: they are never shown, logged or put into a message.
    auto secret = [](DataBinder *b, const char *field) {
        auto *w = b->newEdit(QString::fromLatin1(field));
        b->bind(w, QString::fromLatin1(field), TextRule::None);
        w->setEchoMode(QLineEdit::Password);
        return w;
    };
    // Numeric fields use a narrow edit capped at 100 pixels.
    auto number = [](DataBinder *b, const char *field) {
        auto *w = b->newEdit(QString::fromLatin1(field));
        b->bind(w, QString::fromLatin1(field));
        w->setMaximumWidth(100);
        return w;
    };
    auto check = [](DataBinder *b, const char *field, const char *caption) {
        auto *w = new QCheckBox(QString::fromUtf8(caption));
        b->bind(w, QString::fromLatin1(field));
        return w;
    };
    // Returns the box together with its form, so each section below unpacks both with a structured
    // binding.
    auto group = [](const char *title) {
        auto *box = new QGroupBox(QString::fromUtf8(title));
        return std::make_pair(box, new QFormLayout(box));
    };

    auto [install, fi] = group(" Instalación");
    fi->addRow(tr8("Identificador "), text(p, "ID"));
    fi->addRow(tr8("Carpeta de documentos "), text(p, "RutaDocumentos"));
    fi->addRow(QString(), check(p, "Notificaciones", "Avisar a los dispositivos con notificación remota"));
    fi->addRow(tr8("Servidor comerciales "), text(p, "ip_tarvicon"));
    fi->addRow(tr8("Puerto comerciales "), number(p, "puerto_tarvicon"));
    fi->addRow(tr8("Base de datos comerciales "), text(p, "bd_tarvicon"));
    fi->addRow(tr8("Usuario comerciales "), text(p, "usuario_tarvicon"));
    fi->addRow(tr8("Contraseña comerciales "), secret(p, "password_tarvicon"));

    auto [telemetry, ft] = group(" Base de datos de Telemetría");
    ft->addRow(tr8("Base de datos "), text(p, "BDTelemetria"));
    ft->addRow(tr8("Servidor (datos en este equipo) "), text(p, "DirBDTelemetria"));
    ft->addRow(tr8("Servidor (otro equipo) "), text(p, "DirIntBDTelemetria"));
    ft->addRow(tr8("Usuario "), text(p, "UserBDTelemetria"));
    ft->addRow(tr8("Contraseña "), secret(p, "PassBDTelemetria"));
    ft->addRow(tr8("Puerto "), number(p, "PuertoBDTelemetria"));
    ft->addRow(QString(), check(p, "WebTelemetria", "Telemetría web"));

    auto [ftp, ff] = group(" FTP de Dispositivos");
    QCheckBox *ownFtp = check(p, "FTPDISPOSITIVOS", "Usar la cuenta FTP propia de la instalación");
    // The tooltip states the precedence the devices follow: when checked, the installation's own
    // account; when unchecked, the FtpServidor account of ravelmon.ini if one exists, and this
    // account otherwise.
    ownFtp->setToolTip(tr8("Marcada, los dispositivos usan siempre esta cuenta. Sin marcar, la cuenta de ravelmon.ini "
                           "(FtpServidor) cuando la hay, y si no esta."));
    ff->addRow(QString(), ownFtp);
    ff->addRow(tr8("Servidor "), text(p, "DIRFTP"));
    ff->addRow(tr8("Usuario "), text(p, "USUARIOFTP"));
    ff->addRow(tr8("Contraseña "), secret(p, "PASSFTP"));

    // The account invoices and breakdowns are mailed from.
    auto [smtp, fsm] = group(" Correo saliente (SMTP)");
    fsm->addRow(tr8("Servidor "), text(p, "SmtpServidor"));
    fsm->addRow(tr8("Puerto "), number(p, "SmtpPuerto"));
    fsm->addRow(tr8("Remitente "), text(p, "SmtpRemitente"));
    fsm->addRow(tr8("Usuario "), text(p, "SmtpUsuario"));
    fsm->addRow(tr8("Contraseña "), secret(p, "SmtpPassword"));
    // Kept in this workstation's settings, not in the database: the file is on this computer.
    // Shown whole, breaking after each folder; chosen with the file chooser, or dropped.
    certificadoCorreo_ = new QLabel;
    certificadoCorreo_->setObjectName(QStringLiteral("CertificadoCorreo"));
    certificadoCorreo_->setWordWrap(true);
    // Selectable, so the user can copy the path even though the label cannot be edited.
    certificadoCorreo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    certificadoCorreo_->setToolTip(tr8("Fichero PEM con el certificado del servidor de correo, cuando tiene uno propio. "
                                       "Se guarda en ravelmon.ini de este equipo ([Programa] CertificadoCorreo)."));
    auto *chooseCertificate = new QToolButton;
    chooseCertificate->setObjectName(QStringLiteral("BuscaCertificadoCorreo"));
    chooseCertificate->setText(QStringLiteral("..."));
    chooseCertificate->setToolTip(tr8("Elegir el fichero del certificado"));
    connect(chooseCertificate, &QToolButton::clicked, this, [this] {
        // The chooser starts at the current certificate. An empty result (a cancelled chooser)
        // changes nothing.
        const QString file = chooseOpenFile(this, tr8("Certificado del servidor de correo"), hub_->mailCertificate(),
                                             tr8("Certificados PEM (*.pem *.crt *.cer);;Todos los ficheros (*)"));
        if (!file.isEmpty())
            chooseMailCertificate(file);
    });
    auto *dropCertificate = new QToolButton;
    dropCertificate->setObjectName(QStringLiteral("QuitaCertificadoCorreo"));
    dropCertificate->setText(tr8("Quitar"));
    dropCertificate->setToolTip(tr8("Usar los certificados del sistema"));
    // Dropping stores an empty path, which chooseMailCertificate displays as using the system
    // certificates.
    connect(dropCertificate, &QToolButton::clicked, this, [this] { chooseMailCertificate(QString()); });
    auto *certificateRow = new QHBoxLayout;
    certificateRow->addWidget(certificadoCorreo_, 1);
    certificateRow->addWidget(chooseCertificate, 0, Qt::AlignTop);
    certificateRow->addWidget(dropCertificate, 0, Qt::AlignTop);
    fsm->addRow(tr8("Certificado del servidor "), certificateRow);

    auto [startup, fs] = group(" Listado al inicio");
    fs->addRow(QString(), check(p, "ListNoRec", "Mostrar los clientes no recaudados al iniciar"));
    fs->addRow(tr8("Días sin recaudar "), number(p, "DiasNoRec"));

    auto [hopper, fh] = group(" Hopper y liquidaciones");
    fh->addRow(QString(), check(p, "HopperAutomatico", "Regularizar el hopper automáticamente"));
    fh->addRow(QString(), check(p, "IngresosConRecauda", "Cada recaudación anota un ingreso"));
    auto *format = new WholeSpinBox(s_.msg());
    // FormatoLiq only accepts 1 or 2.
    format->setRange(1, 2);
    p->bind(format, QStringLiteral("FormatoLiq"));
    fh->addRow(tr8("Formato de liquidación "), format);
    fh->addRow(QString(), check(p, "OrdenLiqui", "Liquidación ordenada por fecha y hora"));
    fh->addRow(QString(), check(p, "ImpLiquiPorEmpresa", "Una liquidación por empresa"));

    auto [invoices, fv] = group(" Facturas de la empresa");
    fv->addRow(tr8("Factura "), number(e, "Factura"));
    fv->addRow(tr8("Nombre del impuesto "), text(e, "NomImpto", TextRule::FreeText));
    fv->addRow(tr8("% Impuesto S "), number(e, "IvaS"));
    fv->addRow(tr8("% Impuesto R "), number(e, "IvaR"));
    fv->addRow(tr8("Concepto "), text(e, "ConcepFra", TextRule::FreeText));
    fv->addRow(tr8("Concepto formato 4 "), text(e, "ConcepFra4", TextRule::FreeText));
    fv->addRow(tr8("Concepto local formato 2 "), text(e, "ConcepFraLocal", TextRule::FreeText));
    fv->addRow(tr8("Concepto empresa formato 2 "), text(e, "ConcepFraEmpresa", TextRule::FreeText));
    // Like number, but with a spin box whose range limits the accepted values, for example 0 to 1
    // for the colour flag.
    auto spin = [this, e](const char *field, int lo, int hi) {
        auto *w = new WholeSpinBox(s_.msg());
        w->setRange(lo, hi);
        e->bind(w, QString::fromLatin1(field));
        return w;
    };
    fv->addRow(tr8("Formato "), spin("FactuFormato", 0, 9));
    fv->addRow(tr8("Color (0) / Blanco y negro (1) "), spin("FactuColor", 0, 1));
    fv->addRow(tr8("Copias facturas de ingresos "), spin("FactuCopiasIng", 0, 9));
    fv->addRow(tr8("Copias facturas de gastos "), spin("FactuCopiasGas", 0, 9));
    fv->addRow(QString(), check(e, "FactuDetalleMaq", "Detalle de máquinas"));
    fv->addRow(QString(), check(e, "FactuDetalleRec", "Detalle de recaudaciones"));
    fv->addRow(QString(), check(e, "FactuLogo", "Imprimir el logotipo"));
    auto *header = new QPlainTextEdit;
    header->setMaximumHeight(70);
    e->bind(header, QStringLiteral("CabeceraFra"));
    fv->addRow(tr8("Cabecera "), header);
    // Kept as a member so applyRights can disable it below the configuration-modify level.
    auto *logoBtn = logoBtn_ = new QPushButton(tr8("Cargar logotipo..."));
    connect(logoBtn, &QPushButton::clicked, this, [this] {
        const QString file = chooseOpenFile(this, tr8("Logotipo"), QString(),
                                             tr8("Imágenes (*.jpg *.jpeg *.png *.bmp)"));
        // A cancelled chooser returns an empty name, and nothing is loaded.
        if (file.isEmpty())
            return;
        guarded(s_.msg(), [&] { hub_->loadLogo(file); });
    });
    fv->addRow(tr8("Logotipo "), logoBtn);
    fv->addRow(tr8("Título formato 2 "), text(e, "Titulo_Formato2", TextRule::FreeText));
    // Binds the eight footer lines Pie1 to Pie8. For i = 3 the field is "Pie3" and the caption
    // "Pie 3 ".
    for (int i = 1; i <= 8; ++i) {
        const QByteArray field = QByteArray("Pie") + QByteArray::number(i);
        fv->addRow(tr8("Pie %1 ").arg(i), text(e, field.constData(), TextRule::FreeText));
    }

    auto [mail, fm] = group(" Correo de facturas");
    fm->addRow(tr8("Asunto "), text(e, "EMailAsunto", TextRule::FreeText));
    auto *body = new QPlainTextEdit;
    body->setMaximumHeight(90);
    e->bind(body, QStringLiteral("EMailMensaje"));
    fm->addRow(tr8("Mensaje "), body);
    fm->addRow(tr8("Copia a "), text(e, "Mail2"));

    auto [due, fd] = group(" Avisos de vencimientos");
    fd->addRow(tr8("Días de aviso de máquinas "), number(e, "Clock1"));
    fd->addRow(tr8("Días de aviso de clientes y autorizaciones "), number(e, "Clock2"));

    auto *left = new QVBoxLayout;
    left->addWidget(install);
    left->addWidget(telemetry);
    left->addWidget(ftp);
    left->addWidget(smtp);
    left->addWidget(startup);
    left->addWidget(hopper);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(invoices);
    right->addWidget(mail);
    right->addWidget(due);
    right->addStretch();

    auto *inner = new QWidget;
    auto *columns = new QHBoxLayout(inner);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // The two columns shrink to the scroll area's width and only scroll vertically;
    // widgetResizable lets the inner widget follow that width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    return scroll;
}

// Stores the path through the hub, then reads back what the hub reports, so the label shows the
// stored value rather than the argument. prepare calls this with the current value just to refresh
// the label. For example, "/etc/ssl/mail.pem" is shown with a zero-width space after each '/',
// which gives word wrap a place to break.
void TFEmpresa::chooseMailCertificate(const QString &file)
{
    hub_->setMailCertificate(file);
    const QString shown = hub_->mailCertificate();
    // A path has no spaces to break at: it may break after each folder instead.
    certificadoCorreo_->setText(shown.isEmpty() ? tr8("(los certificados del sistema)")
                                                : QString(shown).replace(QLatin1Char('/'), QStringLiteral("/\u200B")));
}

// The trailing stretch keeps utility groups packed at the top. addUtility inserts every group
// before it.
QWidget *TFEmpresa::buildUtilitiesPage()
{
    auto *page = new QWidget;
    utilitiesLayout_ = new QVBoxLayout(page);
    utilitiesLayout_->addStretch();
    return page;
}

// Groups utilities by their group name, creating a boxed grid the first time a name appears. Each
// utility gets a button and a wrapped description on a new row. The button runs the utility's
// action under guarded; the utility itself is kept so rights can later enable or disable its
// button.
QPushButton *TFEmpresa::addUtility(Utility utility)
{
    // A reference into the map, so assigning a new box here also stores it under the group name.
    QGroupBox *&group = utilityGroups_[utility.group];
    if (!group) {
        group = new QGroupBox(QStringLiteral(" ") + utility.group);
        auto *grid = new QGridLayout(group);
        grid->setColumnStretch(1, 1);
        // Inserted at count() - 1, just above the trailing stretch, so groups appear in the order
        // they were first used.
        utilitiesLayout_->insertWidget(utilitiesLayout_->count() - 1, group);
    }
    auto *grid = static_cast<QGridLayout *>(group->layout());
    const int row = grid->rowCount();
    auto *btn = new QPushButton(utility.caption);
    btn->setMinimumWidth(260);
    auto *text = new QLabel(utility.description);
    text->setWordWrap(true);
    grid->addWidget(btn, row, 0, Qt::AlignTop);
    grid->addWidget(text, row, 1);
    // The action is copied into the handler. An empty action makes the click do nothing, and
    // applyUtilityRights also keeps such a button disabled.
    connect(btn, &QPushButton::clicked, this, [this, action = utility.action] {
        if (action)
            guarded(s_.msg(), action);
    });
    utilities_.emplace_back(btn, std::move(utility));
    // Rights are reapplied at once so a newly added button does not start enabled for a user who
    // may not run it.
    applyUtilityRights();
    return btn;
}

QList<QPushButton *> TFEmpresa::utilityButtons() const
{
    QList<QPushButton *> out;
    for (const auto &u : utilities_)
        out << u.first;
    return out;
}

// A utility button is enabled only when it has an action and its process is not Hidden. A utility
// that modifies data also needs Full access: any access other than Hidden or Full leaves such a
// button disabled but keeps a read-only one enabled. Afterwards the procesos dataset, when active,
// is put back on its first row.
void TFEmpresa::applyUtilityRights()
{
    // With no utilities registered, the procesos dataset is left where it is.
    if (utilities_.empty())
        return;
    for (auto &[btn, u] : utilities_) {
        const Access a = s_.rights().access(u.process);
        btn->setEnabled(bool(u.action) && a != Access::Hidden && (!u.modifies || a == Access::Full));
    }
    Dataset &p = s_.procesos();
    if (p.isActive())
        p.first();
}

void TFEmpresa::open(const OpenRequest &request)
{
    // The Radio preset (0 when absent) selects the chart kind passed on through opened. The Page
    // preset defaults to the general page.
    chartKind_ = request.preset(preset::Radio, 0).toInt();
    prepare(request.preset(preset::Page, int(General)).toInt());
    // Emitted after prepare, so listeners receive the page actually shown after the hub's
    // remapping, and before the modal loop starts.
    emit opened(currentPage(), chartKind_);
    showModal(*this);
}

void TFEmpresa::prepare(int page)
{
    // Cleared on every opening, so a close abandoned in done can never leave later closes ignored.
    closing_ = false;
    const int skin = navigatorSkinSet(s_);
    navEmpresa_->setSkinSet(skin);
    navReparto_->setSkinSet(skin);

    // The hub begins before rights are applied and binders refreshed, so the widgets reflect the
    // hub's state for this opening.
    hub_->begin();
    chooseMailCertificate(hub_->mailCertificate());
    applyRights();
    // All five binders are refreshed, including the read-only ones, so values edited in an earlier
    // opening or elsewhere are not shown stale.
    for (DataBinder *b : {binderGeneral_, binderAccounting_, binderSettings_, binderPerundal_, binderReparto_})
        b->refresh();
    // Runs after applyRights, which hides the percentage tab; doing it the other way round would
    // hide the page showPage has just revealed.
    showPage(page);
}

void TFEmpresa::applyRights()
{
    const CompanyPageRights &r = hub_->rights();
    navEmpresa_->setVisibleButtons(r.companyNavigator);
    binderGeneral_->setReadOnly(!r.companyEditable);
    PageControl->setTabVisible(Charts, r.chartsVisible);
    PageControl->setTabVisible(Accounting, r.accountingVisible);
    PageControl->widget(Accounting)->setEnabled(r.accountingEnabled);
    // Always hidden here whatever the rights; showPage alone may reveal it, for one opening.
    PageControl->setTabVisible(Percentage, false);
    PageControl->setTabVisible(Configuration, r.configurationVisible);
    // Settings hold passwords and paths: below the modify level they are only shown.
    binderPerundal_->setReadOnly(!r.configurationEditable);
    binderSettings_->setReadOnly(!r.configurationEditable);
    logoBtn_->setEnabled(r.configurationEditable);
    PageControl->setTabVisible(Utilities, r.utilitiesVisible);
    applyUtilityRights();
    updateCompanyButtons();
}

bool TFEmpresa::tabVisible(int page) const
{
    return PageControl->isTabVisible(page);
}

int TFEmpresa::currentPage() const
{
    return PageControl->currentIndex();
}

void TFEmpresa::showPage(int page)
{
    // The hub may map the requested page to another one, so the landing page follows the hub's
    // rules rather than the preset alone.
    page = hub_->pageFor(page);
    if (page == Percentage) {
        // The page has no tab: show it for this opening only, and take the tab away again as
        // soon as another page is chosen.
        PageControl->setTabVisible(Percentage, true);
        PageControl->setCurrentIndex(Percentage);
        // The connection is held in a shared pointer captured by the handler, so the handler can
        // disconnect itself. The first switch to any other page hides the tab and drops the
        // handler; staying on the page keeps both.
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = connect(PageControl, &QTabWidget::currentChanged, this, [this, conn](int index) {
            if (index == Percentage)
                return;
            PageControl->setTabVisible(Percentage, false);
            disconnect(*conn);
        });
    } else {
        PageControl->setCurrentIndex(page);
    }
}

void TFEmpresa::updateCompanyButtons()
{
    // Guards against calls made before the general page has created its buttons.
    if (!nuevaBtn_)
        return;
    nuevaBtn_->setEnabled(hub_->mayAddCompany());
    borrarBtn_->setEnabled(hub_->mayDeleteCompany());
    if (printBtn_)
        printBtn_->setEnabled(bool(printPercentageTable));
}

void TFEmpresa::fillCodeMenu()
{
    // Cleared first so entries never pile up across showings. Whatever was added before a failure
    // in the listing stays in the menu.
    codeMenu_->clear();
    guarded(s_.msg(), [this] {
        for (const CompanyEntry &c : hub_->companies()) {
            // Each entry shows the control code, three spaces and the company name. Choosing it
            // passes only the control code to the hub.
            QAction *a = codeMenu_->addAction(c.control + QStringLiteral("   ") + c.empresa);
            connect(a, &QAction::triggered, this, [this, code = c.control] {
                guarded(s_.msg(), [&] { hub_->chooseCompany(code); });
            });
        }
    });
}

QMenu *TFEmpresa::documentMenu(const QString &extension)
{
    // The comparison ignores case: "JPG" or "jpg" selects the jpg menu, and any other extension
    // the pdf menu. The rebuild always receives the lowercased extension.
    QMenu *menu = extension.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0 ? jpgMenu_ : pdfMenu_;
    rebuildDocumentMenu(extension.toLower(), menu);
    return menu;
}

// Refills menu with the current company's documents of one kind. The entry handler calls
// attachDocument with the extension when one is set.
void TFEmpresa::rebuildDocumentMenu(const QString &extension, QMenu *menu)
{
    Dataset &e = s_.empresa();
    // Only a stored company has documents; while it is being edited the menu stays as it was.
    if (e.isEditing())
        return;
    const auto kind = extension == QLatin1String("jpg") ? OwnerDocuments::Kind::Jpg : OwnerDocuments::Kind::Pdf;
    // With no company, an empty OwnerDocuments is used so the menu shows no documents; otherwise
    // the documents folder and the company's Control code select them.
    const OwnerDocuments docs = hub_->hasCompany() ? companyDocuments(hub_->carpetaDocumentos(), e.field(QStringLiteral("Control")).asString())
                                                   : OwnerDocuments(QString(), QString(), QString(), 0);
    fillDocumentMenu(menu, docs, kind, s_.msg(), [this, extension] {
        if (attachDocument)
            attachDocument(extension);
    });
    // constFirst needs a non-empty menu, so fillDocumentMenu must always add at least the first
    // action. That action is enabled only when an attach callable exists and a company is present.
    menu->actions().constFirst()->setEnabled(bool(attachDocument) && hub_->hasCompany());
}

bool TFEmpresa::eventFilter(QObject *watched, QEvent *event)
{
    // Rebuilding on Enter rather than on click means the popup is already current when it opens
    // instantly.
    if (event->type() == QEvent::Enter) {
        if (watched == pdfBtn_)
            rebuildDocumentMenu(QStringLiteral("pdf"), pdfMenu_);
        else if (watched == jpgBtn_)
            rebuildDocumentMenu(QStringLiteral("jpg"), jpgMenu_);
    }
    // The event always continues to the base class, so the buttons still get their own Enter
    // handling.
    return QDialog::eventFilter(watched, event);
}

void TFEmpresa::cerrar()
{
    // Saving runs under guarded. When it reports failure the dialog stays open with the user's
    // data.
    if (!guarded(s_.msg(), [this] { saveCompany(s_); }))
        return;
    done(QDialog::Accepted);
}

void TFEmpresa::done(int result)
{
    // closing_ stops a nested call from running hub_->finish a second time while the first is
    // still in progress.
    if (closing_)
        return;
    closing_ = true;
    // The hub may refuse to finish. The flag is then cleared and the dialog stays open, so a later
    // close can try again.
    if (!hub_->finish()) {
        closing_ = false;
        return;
    }
    QDialog::done(result);
    // Reset after closing so the same instance can be closed again on its next opening.
    closing_ = false;
}

} // namespace ravelmon::parties
