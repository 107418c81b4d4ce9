/*
 * Builds, once, the table of main-menu entries and the fixed toolbar and quick-access lists, and
 * looks entries up in them. build fills a vector in menu order through win, which copies a row's
 * fields, and add, which returns the stored entry so a flag, key or action can be set in the same
 * statement. menuEntries keeps the built table in a function-local static, so every caller sees
 * the same entries and their addresses stay valid. The toolbar and quick-access lists name their
 * entries by caption or key, resolved by findEntry, so a caption changed in build must be changed
 * in those lists too.
 */
#include "menu_entries.h"

#include "platform/open_request.h"

namespace ravelmon::shell {

namespace {

// Captions keep their padding blanks; menuTitles and MenuEntry::menu compare them exactly, so
// every entry of one menu must use the same constant.
const QString Archivo = QStringLiteral(" Archivo  ");
const QString Ficheros = QStringLiteral(" Ficheros  ");
const QString Recaudaciones = QStringLiteral(" Recaudaciones  ");
const QString Facturacion = QStringLiteral(" Facturación  ");
const QString Estadisticas = QStringLiteral(" Estadísticas");
const QString Financiero = QStringLiteral(" Financiero  ");
const QString Averias = QStringLiteral(" Averías  ");
const QString Enlaces = QStringLiteral(" Enlaces");
const QString Documentos = QStringLiteral(" Documentos");
const QString Ayuda = QStringLiteral(" Ayuda  ");
const QString Comercial = QStringLiteral("G. Comercial");

// caption and window come as UTF-8 literals; mode defaults to 0 and presets to none, and action,
// key and the flags keep MenuEntry's defaults until set on the returned entry.
MenuEntry win(const QString &menu, const char *caption, int process, const char *window, int mode = 0,
              QVariantMap presets = {})
{
    MenuEntry e;
    e.menu = menu;
    e.caption = QString::fromUtf8(caption);
    e.process = process;
    e.window = QString::fromUtf8(window);
    e.mode = mode;
    e.presets = std::move(presets);
    return e;
}

// Preset map choosing a page of the opened window: page(3) is used for the percentages table
// opened in TFEmpresa.
QVariantMap page(int p) { return presets({{preset::Page, p}}); }

std::vector<MenuEntry> build()
{
    std::vector<MenuEntry> t;
    // The returned reference points into t and is used only within the statement or block that got
    // it, before the next push_back can move the elements.
    auto add = [&](MenuEntry e) -> MenuEntry & { t.push_back(std::move(e)); return t.back(); };

    // Archivo
    add(win(Archivo, "   Ver/ocultar Calendario", 0, "TFichaCalendario", 0, presets({{preset::Toggle, true}})))
        .checkable = true;
    // TFEmpresa is opened by several entries, each with its own process and page: 15 for page 0
    // here, 30 for page 3, 40 and 505 for page 5, 20 for page 1, 25 for page 2.
    add(win(Archivo, "   Configuración de Empresa ", 15, "TFEmpresa", 0, page(0)));
    // UsersEntryCaption is shared with the toolbar's Usuarios button, so both name this entry.
    add(win(Archivo, UsersEntryCaption, 0, "TFUsuarios"));
    add(win(Archivo, "   Texto en etiquetas de Agenda de Clientes ", 335, "TFConfigAge"));
    add(win(Archivo, "   Próximos vencimientos", 0, "TFAlarmas"));
    add(win(Archivo, "   Notas pendientes de Recaudadores", 0, "TFAvisos"));
    add(win(Archivo, "   Planing General", 0, "TFPlaning"));
    add(win(Archivo, "   Listados de Planing", 0, "TFSelPlaning", 0));
    add(win(Archivo, "   Selección de aspecto de pantallas de Usuario", 0, "TFAspecto"));
    // Hidden entries stay in the table so findEntry can still match them when no visible entry has
    // that id.
    add(win(Archivo, "   Reorganización de índices", 0, "")).hidden = true;
    add(win(Archivo, "Envío de Notificaciones a Dispositivos", 0, "TFNotificaciones"));
    {
        // Quit has no window; the action alone decides what the entry does.
        MenuEntry &q = add(win(Archivo, "   &Salir", 0, ""));
        q.action = EntryAction::Quit;
    }

    // Ficheros
    add(win(Ficheros, "   Mantenimiento de Clientes ", 101, "TFClientes", 0));
    add(win(Ficheros, "   Mantenimiento de Titulares", 310, "TFTitulares"));
    add(win(Ficheros, "   Mantenimiento de Fabricantes", 325, "TFFabricantes"));
    add(win(Ficheros, "   Mantenimiento de Modelos", 300, "TFModelos"));
    add(win(Ficheros, "   Mantenimiento de Máquinas", 201, "TFMaquinas", 0));
    add(win(Ficheros, "   Mantenimiento de Operarios", 315, "TFOperarios"));
    add(win(Ficheros, "   Mantenimiento de Zonas", 320, "TFZonas"));
    // The key stays fixed because the start-up replaces this caption; the Listín Telefónico
    // quick-access name points at this key, not at the caption.
    add(win(Ficheros, "   Agenda de Empresas varias", 330, "TFEmpresasVarias")).key = QString::fromUtf8(AgendaEntryKey);
    add(win(Ficheros, "   Tabla de porcentajes sobre Recaudación", 30, "TFEmpresa", 0, page(3)));
    add(win(Ficheros, "   Listados de Clientes", 147, "TFSelClientes"));
    add(win(Ficheros, "   Listados de Titulares", 147, "TFSelTitulares"));
    add(win(Ficheros, "   Listados de Máquinas", 235, "TFSelMaquinas"));
    add(win(Ficheros, "   Listados de Instalaciones y Ubicaciones", 235, "TFSelInstala"));

    // Recaudaciones
    add(win(Recaudaciones, "   Recaudaciones manuales   (sin Dispositivo)", 110, "TFClientes", 1));
    // The only entry that starts the pending-data check once its window closes.
    add(win(Recaudaciones, "   Importación de datos de Dispositivos", 400, "TFImporPDA", 0)).startsPendingCheck = true;
    add(win(Recaudaciones, "   Exportación de datos para Dispositivos", 405, "TFExporPDA"));
    add(win(Recaudaciones, "   Histórico de Recaudaciones por Cliente", 115, "TFClientes", 5));
    add(win(Recaudaciones, "   Histórico de Recaudaciones por Máquina", 210, "TFMaquinas", 3));
    add(win(Recaudaciones, "   Listados de Recaudaciones", 410, "TFSelRecauda"));
    add(win(Recaudaciones, "   Telemetría - Datos, listados e informes", 415, "TFSelRemotas"));
    // No window: the DailyMonitor action runs, after the same access test 415 as the telemetry
    // listings.
    add(win(Recaudaciones, "   Monitor diario", 415, "")).action = EntryAction::DailyMonitor;
    add(win(Recaudaciones, "   Listado de preparación de ruta", 415, "TFSelPreparacionRuta"));
    add(win(Recaudaciones, "   Listado de comprobación de recaudaciones", 415, "TFSelComprobacion"));
    add(win(Recaudaciones, "   Boletines de Recaudación", 407, "TFSelBoletines"));
    add(win(Recaudaciones, "   Utilidades de Recaudaciones", 40, "TFEmpresa", 0, page(5)));

    // Facturación
    add(win(Facturacion, "   Emisión de Facturas", 500, "TFEmifac")).needsCompanyCif = true;
    add(win(Facturacion, "   Mantenimiento de Facturas", 505, "TFSelModiFac"));
    add(win(Facturacion, "   Facturas varias", 505, "TFEmifacVarias"));
    add(win(Facturacion, "   Listados de Facturación", 510, "TFSelFacturas"));
    add(win(Facturacion, "   Utilidades de Facturación", 505, "TFEmpresa", 0, page(5)));

    // Estadísticas
    const char *charts[] = {
        "   Gráfico anual de Recaudaciones y Medias por Empresa",
        "   Gráfico anual de Media Diaria Máquina por Empresa",
        "   Gráfico de Recaudaciones y Medias de Modelos por Empresa",
        "   Gráfico de Recaudaciones y Medias de Clientes por Empresa",
        "   Gráfico de Recaudaciones y Medias de Comerciales por Empresa",
    };
    // The five charts share TFEmpresa page 1 and process 20 and differ only in the Radio preset, 0
    // to 4 in charts order; the bound of 5 must match the array.
    for (int i = 0; i < 5; ++i) {
        QVariantMap p = page(1);
        p.insert(QString::fromUtf8(preset::Radio), i);
        add(win(Estadisticas, charts[i], 20, "TFEmpresa", 0, p));
    }
    add(win(Estadisticas, "   Gráfico anual de Recaudaciones y Medias de un Cliente", 120, "TFClientes", 2));
    add(win(Estadisticas, "   Gráfico anual de Recaudaciones y Medias de un Modelo", 305, "TFModelos", 3));
    add(win(Estadisticas, "   Gráfico anual de Recaudaciones y Medias de una Máquina", 215, "TFMaquinas", 2));
    const char *averages[] = {
        "   Medias de Recaudacion de Clientes",
        "   Medias de Recaudación de Máquinas y Modelos",
        "   Medias de Recaudación de Modelos",
        "   Nivel Comercial de Clientes",
    };
    // RadioOrden starts at 4: the first average gets 4 and the last, Nivel Comercial de Clientes,
    // gets 7.
    for (int i = 0; i < 4; ++i)
        add(win(Estadisticas, averages[i], 410, "TFSelRecauda", 0, presets({{preset::RadioOrden, 4 + i}})));

    // Financiero
    add(win(Financiero, "   Préstamos a Clientes", 125, "TFClientes", 3));
    add(win(Financiero, "   Vales a Clientes", 130, "TFClientes", 6));
    add(win(Financiero, "   Gastos de Máquinas", 220, "TFMaquinas", 4));
    add(win(Financiero, "   Vales carga de Hopper Máquina", 225, "TFMaquinas", 6));
    add(win(Financiero, "   Ingresos y Gastos Empresa", 550, "TFModFinanciero"));
    // Mode -1: no account chosen (the ledger pages name theirs by 0 to 5).
    add(win(Financiero, "   Informes financieros", 555, "TFSelFinanciero", -1,
            presets({{preset::EditMaquina, QString()}, {preset::EditLocal, QString()}})));

    // Averías
    add(win(Averias, "   Mantenimiento general de Averías ", 570, "TFAverias"));
    add(win(Averias, "   Mantenimiento de Averías por Cliente", 135, "TFClientes", 4));
    add(win(Averias, "   Listados de Averías", 575, "TFSelAverias"));

    // Enlaces
    add(win(Enlaces, "   Definición de Subcuentas para enlace contable", 25, "TFEmpresa", 0, page(2)));
    // Each target yields one TFExportaAsientos entry whose caption ends with the target's name and
    // whose Target preset carries that same name.
    for (const char *target : {"CONTAPLUS", "EUROCONTA", "GEXTOR", "LOGIC CONTROL", "CONTASOL", "GLASOF"}) {
        const QByteArray caption = QByteArray("   Exportación de asientos a ") + target;
        add(win(Enlaces, caption.constData(), 0, "TFExportaAsientos", 0,
                presets({{preset::Target, QString::fromUtf8(target)}})));
    }
    add(win(Enlaces, "   Exportación de facturas a fichero  ASCII, Excel , Word y PDF", 0, "TFExportaFacturas"));
    // The data exports and the import have processes of their own (docs/ravelmon_files.md).
    add(win(Enlaces, "   Exportación de datos a ficheros Excel", 910, "TFExportaDatos", 0));
    // The three data exports share TFExportaDatos, told apart by mode 0, 1 and 2 with processes
    // 910 to 912.
    add(win(Enlaces, "   Exportación de datos a ficheros Excel (ver. anterior)", 911, "TFExportaDatos", 1));
    add(win(Enlaces, "   Exportación de datos a ficheros RAVELMON", 912, "TFExportaDatos", 2));
    add(win(Enlaces, "   Importación de datos de ficheros RAVELMON", 915, "TFImportaDatos"));
    add(win(Enlaces, "   Importación de datos de programas externos", 0, "")).hidden = true;
    add(win(Enlaces, "Datos de aplicaciones", 0, "")).hidden = true;

    // Documentos: the regional returns and model 045 files are one window, told which document;
    // the printed model 045 is the form's own window.
    for (const char *doc : {"Comunidad de Madrid", "Comunidad de Andalucía", "Comunidad de Castilla y León",
                            "Comunidad Valenciana", "Comunidad de Castilla - La Mancha", "Mod. 045 xml",
                            "Comunidad de Cataluña", "Mod. 045 Soporte magnético", "Mod. 045 Impreso",
                            "Comunidad de Galicia", "Comunidad de Murcia", "Comunidad de Cantabria",
                            "Junta de Extremadura"}) {
        const QByteArray caption = QByteArray("   ") + doc;
        // Mod. 045 Impreso opens TFSelMancha2 with no process and no preset; every other name
        // opens TFDocumentosTasas with the name itself, without the leading blanks, as the
        // Document preset.
        if (qstrcmp(doc, "Mod. 045 Impreso") == 0)
            add(win(Documentos, caption.constData(), 0, "TFSelMancha2"));
        else
            add(win(Documentos, caption.constData(), 0, "TFDocumentosTasas", 0,
                    presets({{preset::Document, QString::fromUtf8(doc)}})));
    }
    add(win(Documentos, "   Mod. 045 Impreso", 590, "TFSelMancha2")).hidden = true;
    add(win(Documentos, "   Soporte magnético", 0, "")).hidden = true;
    add(win(Documentos, "   Listados de Tasas", 235, "TFSelTasas"));

    // Ayuda
    const std::pair<const char *, const char *> topics[] = {
        {"   Procesos iniciales", "MENU"},          {"   Mantenimiento de Clientes", "CLIENTES"},
        {"   Mantenimiento de Máquinas", "MAQUINAS"}, {"   Recaudaciones", "RECAUDACIONES"},
        {"   Importación PDA", "PDAIN"},            {"   Exportación PDA", "PDAOUT"},
    };
    // The key "Ayuda " plus the topic code (e.g. "Ayuda MAQUINAS") keeps ids distinct: the
    // Máquinas help caption equals the Ficheros entry's caption, which findEntry reaches first.
    // The topic codes are the Codigo values seeded into Ayudas.
    for (const auto &[caption, topic] : topics)
        add(win(Ayuda, caption, 0, "TFAyuda", 0, presets({{preset::Topic, QString::fromUtf8(topic)}})))
            .key = QStringLiteral("Ayuda ") + QString::fromUtf8(topic);
    add(win(Ayuda, "   Ayuda Online", 0, "TFSoporte"));

    // G. Comercial
    add(win(Comercial, "Clientes Potenciales", 0, "TFClientesPotenciales"));
    add(win(Comercial, "Listados", 0, "TFSelClientesPotenciales"));
    return t;
}

} // namespace

const std::vector<MenuEntry> &menuEntries()
{
    // Built on the first call only; C++ makes that initialisation thread-safe.
    static const std::vector<MenuEntry> entries = build();
    return entries;
}

// Titles in order of first appearance, so Archivo comes first and a menu is listed once however
// many entries it has.
QStringList menuTitles()
{
    QStringList titles;
    for (const MenuEntry &e : menuEntries())
        if (!titles.contains(e.menu))
            titles << e.menu;
    return titles;
}

// Matches id() or the caption, so an entry with a key is found by either. The first visible match
// returns at once; otherwise the first hidden match is returned, or nullptr when nothing matches.
const MenuEntry *findEntry(const QString &id)
{
    const MenuEntry *hiddenMatch = nullptr;
    for (const MenuEntry &e : menuEntries()) {
        if (e.id() != id && e.caption != id)
            continue;
        if (!e.hidden)
            return &e;
        if (!hiddenMatch)
            hiddenMatch = &e;
    }
    return hiddenMatch;
}

const std::vector<ToolbarButton> &toolbarButtons()
{
    // Each button names its entry by caption, resolved by findEntry; only Salir rests red.
    static const std::vector<ToolbarButton> buttons = {
        {QStringLiteral("Salir"), QStringLiteral("   &Salir"), true},
        {QStringLiteral("Empresa"), QStringLiteral("   Configuración de Empresa ")},
        {QStringLiteral("Usuarios"), QString::fromUtf8(UsersEntryCaption)},
        {QStringLiteral("Clientes"), QStringLiteral("   Mantenimiento de Clientes ")},
        {QStringLiteral("Máquinas"), QStringLiteral("   Mantenimiento de Máquinas")},
        {QStringLiteral("Listados Rec."), QStringLiteral("   Listados de Recaudaciones")},
        {QStringLiteral("Dispositivos"), QStringLiteral("   Importación de datos de Dispositivos")},
        {QStringLiteral("Facturas"), QStringLiteral("   Emisión de Facturas")},
        {QStringLiteral("Averías"), QStringLiteral("   Mantenimiento general de Averías ")},
    };
    return buttons;
}

const std::vector<QuickAccessName> &quickAccessNames()
{
    // stored is the value kept in a user's BotonN column, caption the shorter button text, picture
    // its image position, and entry a caption or key that must exist in build; the listings all
    // share picture 28.
    static const std::vector<QuickAccessName> names = {
        {QStringLiteral("Mant. Facturas"), QStringLiteral("Facturas"), 42, QStringLiteral("   Mantenimiento de Facturas")},
        {QStringLiteral("Telemetría"), QStringLiteral("Telemetría"), 37, QStringLiteral("   Telemetría - Datos, listados e informes")},
        {QStringLiteral("Planing General"), QStringLiteral("Planing"), 41, QStringLiteral("   Planing General")},
        {QStringLiteral("Importación"), QStringLiteral("Importación"), 30, QStringLiteral("   Importación de datos de Dispositivos")},
        {QStringLiteral("Exportación"), QStringLiteral("Exportación"), 26, QStringLiteral("   Exportación de datos para Dispositivos")},
        {QStringLiteral("Inf. Financieros"), QStringLiteral("Financieros"), 28, QStringLiteral("   Informes financieros")},
        {QStringLiteral("List. Planing"), QStringLiteral("List. Planing"), 28, QStringLiteral("   Listados de Planing")},
        {QStringLiteral("List. Averías"), QStringLiteral("List. Averías"), 28, QStringLiteral("   Listados de Averías")},
        {QStringLiteral("Vencimientos"), QStringLiteral("Vencimientos"), 43, QStringLiteral("   Próximos vencimientos")},
        {QStringLiteral("Notas Rec."), QStringLiteral("Notas Rec."), 38, QStringLiteral("   Notas pendientes de Recaudadores")},
        {QStringLiteral("Mant. Titulares"), QStringLiteral("Titulares"), 39, QStringLiteral("   Mantenimiento de Titulares")},
        {QStringLiteral("Mant. Modelos"), QStringLiteral("Modelos"), 27, QStringLiteral("   Mantenimiento de Modelos")},
        {QStringLiteral("Mant. Operarios"), QStringLiteral("Operarios"), 36, QStringLiteral("   Mantenimiento de Operarios")},
        {QStringLiteral("Listín Telefónico"), QStringLiteral("Listín Tel."), 40, QString::fromUtf8(AgendaEntryKey)},
        {QStringLiteral("List. Clientes"), QStringLiteral("List. Clientes"), 28, QStringLiteral("   Listados de Clientes")},
        {QStringLiteral("List. Máquinas"), QStringLiteral("List. Máquinas"), 28, QStringLiteral("   Listados de Máquinas")},
        {QStringLiteral("List. Titulares"), QStringLiteral("List. Titulares"), 28, QStringLiteral("   Listados de Titulares")},
        {QStringLiteral("List. Instalaciones"), QStringLiteral("List. Instal."), 28, QStringLiteral("   Listados de Instalaciones y Ubicaciones")},
        {QStringLiteral("List. Facturas"), QStringLiteral("List. Facturas"), 28, QStringLiteral("   Listados de Facturación")},
        {QStringLiteral("Facturas Varias"), QStringLiteral("Fras. Varias "), 42, QStringLiteral("   Facturas varias")},
        {QStringLiteral("Telemetría comprobación"), QStringLiteral("Telem. Comp."), 28, QStringLiteral("   Listado de comprobación de recaudaciones")},
        {QStringLiteral("Telemetría preparación ruta"), QStringLiteral("Telem. Ruta"), 28, QStringLiteral("   Listado de preparación de ruta")},
    };
    return names;
}

// Exact, case-sensitive match on the stored name; nullptr leaves a blank button that does nothing.
const QuickAccessName *findQuickAccessName(const QString &stored)
{
    for (const QuickAccessName &n : quickAccessNames())
        if (n.stored == stored)
            return &n;
    return nullptr;
}

} // namespace ravelmon::shell
