/*
 * Keeps one text line per table, giving the tables, columns and indexes that a database of the
 * earliest copied version holds, and parses those lines into TableShape values. Each line reads
 * "Name: column column ... | index index ...", and the part from '|' on is left out when the table
 * has no index. earliestTableShapes parses the whole array on each call and returns the shapes in
 * array order. declareAllTables passes them to Schema::setEarliestShapes, so a restored copy of
 * that version can be brought up to date. The lines are frozen: a later version's tables, columns
 * and indexes go to the schema only.
 */
#include "earliest_tables.h"

namespace ravelmon {

namespace {

// "Table: its columns | its indexes", as a database of the earliest version taken holds them
// (the first version that made copies of its database). Frozen: a later version adds its
// tables, columns and indexes to the schema only, never here.
const char *const EarliestShapes[] = {
    "Avisos: Auto Fecha CodigoCli Local Maquina Modelo Nota",
    "Usuarios: Usuario Pass Nivel Aspecto FondoPrincipal MostrarAccesosRapidos Boton1 Boton2 Boton3 "
    "Boton4 Boton5 Boton6 Boton7 Boton8 Boton9 Boton10 Boton11",
    "Descri: PR Ex1 Ex2",
    "Perundal: Registro ID ListNoRec DiasNoRec HopperAutomatico IngresosConRecauda FormatoLiq OrdenLiqui "
    "ImpLiquiPorEmpresa RutaDocumentos BDTelemetria DirBDTelemetria DirIntBDTelemetria UserBDTelemetria "
    "PassBDTelemetria PuertoBDTelemetria Notificaciones FTPDISPOSITIVOS DIRFTP USUARIOFTP PASSFTP "
    "ip_tarvicon puerto_tarvicon bd_tarvicon usuario_tarvicon password_tarvicon WebTelemetria "
    "SmtpServidor SmtpPuerto SmtpRemitente SmtpUsuario SmtpPassword",
    "Ayudas: Codigo Titulo Texto",
    "NotificacionesDispositivo: Id Dispositivo Fecha Hora Titulo Texto Usuario Enviada",
    "Empresa: Control Empresa EO CIF Domicilio CodPostal Poblacion Provincia Tel1 Tel2 Mail1 "
    "EmpresaPredeterminada Repre NifRepre DomiRepre CPRepre PoblaRepre ProviRepre IngresosA IngresosB "
    "IngresosJ GastosA GastosB GastosJ IvaReperA IvaReperJ IvaSopA IvaSopB IvaSopJ Caja ClientesVarios "
    "IngresosCli GastosCli ClientesVariosCli FinanPresta FinanVales FinanGtosMaq FinanCargasMaq "
    "FinanCargasCaja Clock1 Clock2 Factura NomImpto IvaS IvaR ConcepFra ConcepFra4 FactuFormato "
    "FactuColor FactuCopiasIng FactuCopiasGas FactuDetalleMaq FactuDetalleRec ConcepFraLocal "
    "ConcepFraEmpresa FactuLogo CabeceraFra Logo Titulo_Formato2 Pie1 Pie2 Pie3 Pie4 Pie5 Pie6 Pie7 Pie8 "
    "EMailAsunto EMailMensaje Mail2",
    "ConfigAge: Registro T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12 T13 T14 T15 T16 T17 T18 T19 T20 T21 T22 "
    "T23 T24 T25 T26 T27 T28 T29 T30 T31",
    "Clientes: Codigo Local Direccion CPostal Poblacion Provincia Comunidad Telefono Movil Web Email "
    "Observaciones LibC3 Catastral Nif2 Titular2 Nif Titular H Contrato FAutoriza FVto Empresa Zona "
    "Recaudador Tecnico Comercial RecPlan Factura Digito FactuFallos CCC Margen LibN2 TipoTasa "
    "SubctaCliente PrestDebe ValesDebe ValesVariosDebe Nt1 Nt2 Nt3 Nt4 Marca TipoCliente gtosExclusiva "
    "tipoExclusiva TriExclusiva Latitud Longitud | Clientes_iLocal Clientes_iTitu2 Clientes_iNif2",
    "Agenda: Codigo Largo1 Largo2 Largo3 Largo4 Largo5 Largo6 Largo7 Largo8 Largo9 Largo10 Fecha1 Fecha2 "
    "Fecha3 Fecha4 Fecha5 Corto1 Corto2 Corto3 Corto4 Corto5 Corto6 Corto7 Corto8 Corto9 Corto10 Corto11 "
    "Corto12 Corto13 Corto14 Corto15",
    "EmpresasVarias: CIF Empresa Propietario Domicilio Poblacion Tel1 Tel2 Tel3 Tel4 Tel5 Fax Web "
    "NombreContacto AntPropietario Notas Tipo CP Provincia PersCon1 PersCon2 PersCon3 PersCon4 PersCon5 "
    "EMail Referencia Fecha | EmpresasVarias_iCif EmpresasVarias_iTipo",
    "TiposEmpreVarias: Tipo",
    "Titulares: Dni Titular Domicilio CPostal Poblacion Provincia Telefono Movil NomRepre NifRepre Notas "
    "SubctaCliente | Titulares_iTitular",
    "HisTitu: Id Local Dni Titular FAlta FBaja | HisTitu_iLocal",
    "Prestamos: Cliente Fecha Concepto Debe Haber Saldo Id | Prestamos_iCliente",
    "PrestamosRec: Cliente Fecha Concepto Debe Haber Saldo Id | PrestamosRec_iCliente",
    "PrestamosPer: Cliente Fecha Concepto Debe Haber Saldo Id | PrestamosPer_iCliente",
    "ValesCarga: Cliente Fecha Concepto Debe Haber Saldo Id | ValesCarga_iCliente",
    "Vales: Cliente Fecha Concepto Debe Haber Saldo Hora Id | Vales_iCliente",
    "Zonas: Zona Recaudador Tecnico Descripcion",
    "TipoLocales: TipoCliente",
    "Reparto: Hasta Reparto",
    "Id: Registro Id Local Tipo Empresa Notas Activo Fecha Vto Maquina Modelo | Id_iCodLocal "
    "Id_iCodMaquina Id_iId",
    "MAQUINAS: Codigo Tipo Local Modelo Permiso FechaInsta Activo Entrada1 Salida1 Vto Paso Retencion "
    "Guia Margen VtoPermiso Autorizacion TasaSemana TasaPdte Hopper HopperAut FechaRevisado Serie Reparto "
    "Fecha Marca RetenAQuien Fijo Compra GastosDebe ID Sustituye Sustituida Nota LibC1 LibC2 LibC3 LibN1 "
    "LibN2 LibN3 LibD1 LibM ForPDA FVenta PVenta Not1 Not2 Not3 Not4 HopperStandar Empresa Varios "
    "ConModelo ConSerie ConNumero ConFUltima ConFProxima ConNotas Tag1 Tag2 FFabrica FGuia Iva "
    "FSustituida Inactivo Cajon M010 M020 M050 M1 M2 B5 B10 B20 B50 B100 HorasF Aperturas EntradaAJ2 "
    "PasoAJ2 EntradaAJ3 PasoAJ3 NContadores PorcenJack LeerArqueo IMEI M010SAL M020SAL M050SAL M1SAL "
    "M2SAL B5SAL B10SAL B20SAL B50SAL B100SAL TipoTasa ImporteTasa HoraUltChequeo RecaudaAviso "
    "ImpAviso010 ImpAviso020 ImpAviso050 ImpAviso1 ImpAviso2 ImpAviso5 ImpAviso10 ImpAviso20 ImpAviso50 "
    "Juego Clave TotalAviso DesactivarAlarmas Tipo_Sas | MAQUINAS_iLocal MAQUINAS_iGuia MAQUINAS_iPermiso",
    "Modelos: Codigo Modelo Homologacion Fabricante GrupoModelo Paso1 Paso2 PasoE1 PasoE2 LEC ID Activar "
    "Notas ModDocu",
    "ModelAux: Codigo",
    "Fabricantes: Codigo Numero Fabricante Cif Persona Domicilio CPostal Poblacion Provincia Telefono1 "
    "Telefono2 Movil Fax Notas",
    "Instala: Maquina Fecha CodLocal Local CodOrigen LocalOrigen Modelo Tipo Entrada Salida | "
    "Instala_iCodLocal",
    "GastosMaq: Maquina Fecha Concepto Debe Haber Saldo Id | GastosMaq_iMaquina",
    "CargasMaq: Maquina Fecha Hora Concepto Local Debe Haber Saldo E010 E020 E050 E1 E2 E5 E10 E20 E50 Id "
    "| CargasMaq_iMaquina",
    "Cambios: CODMAQ Fecha Hora IMP5R IMP10R IMP20R IMP50R IMP100R IMP200R IMP020C IMP050C IMP1C IMP2C "
    "Dispositivo IMP010R IMP020R IMP050R IMP1R IMP2R IMP5C IMP10C IMP20C IMP50C IMP010C Id | "
    "Cambios_iCODMAQ",
    "Hopper: Maquina Fecha Concepto Importe Local Usuario Saldo Id IdCarga | Hopper_iMaquina "
    "Hopper_iIdCarga",
    "Recauda: Fecha CodLocal Maquina Hora Zona Recaudador Empresa Margen Fijo Dias MediaDia Entrada "
    "Salida Diferencia Premios EurBruto EurEmpresa EurLocal EurTasas Factura Picos DiasMedias Comercial "
    "Pruebas Bote Ajuste Varios Tipo Modelo TPendiente CtrLec1 CtrLec2 CtrLec3 CtrLec4 CtrLec5 CtrLec5t "
    "CtrLec6 CtrLec6t CtrAcc1 CtrAcc2 CtrAcc2t CtrErr1 TasaPdte Faltas Iva PicosReal EntradaAJ2 PasoAJ2 "
    "EntradaAJ3 PasoAJ3 GrupoModelo Play10 Dispositivo | Recauda_iCodLocal Recauda_iMaquina",
    "Reca: Fecha CodLocal Maquina Hora Zona Recaudador Empresa Margen Fijo Dias MediaDia Entrada Salida "
    "Diferencia Premios EurBruto EurEmpresa EurLocal EurTasas Factura Picos DiasMedias Comercial Pruebas "
    "Bote Ajuste Varios Tipo Modelo TPendiente CtrLec1 CtrLec2 CtrLec3 CtrLec4 CtrLec5 CtrLec5t CtrLec6 "
    "CtrLec6t CtrAcc1 CtrAcc2 CtrAcc2t CtrErr1 TasaPdte Faltas Iva PicosReal EntradaAJ2 PasoAJ2 "
    "EntradaAJ3 PasoAJ3 GrupoModelo Play10 Dispositivo",
    "Recaux: Fecha CodLocal Maquina Hora Zona Recaudador Empresa Margen Fijo Dias MediaDia Entrada Salida "
    "Diferencia Premios EurBruto EurEmpresa EurLocal EurTasas Factura Picos DiasMedias Comercial Pruebas "
    "Bote Ajuste Varios Tipo Modelo TPendiente CtrLec1 CtrLec2 CtrLec3 CtrLec4 CtrLec5 CtrLec5t CtrLec6 "
    "CtrLec6t CtrAcc1 CtrAcc2 CtrAcc2t CtrErr1 TasaPdte Faltas Iva PicosReal EntradaAJ2 PasoAJ2 "
    "EntradaAJ3 PasoAJ3 GrupoModelo Play10 Dispositivo vModelo vPermiso",
    "Log: Fecha Hora Usuario Concepto Id",
    "AuxPlaca: Fecha Hora CodLocal Maquina memo1 Id | AuxPlaca_iRecaudacion",
    "ContadoresGPRS: Fecha Hora CodMaq CodLocal ContEnt100 ContSal100 ContEnt50 ContSal50 ContEnt20 "
    "ContSal20 ContEnt10 ContSal10 ContEnt5 ContSal5 ContEnt2 ContSal2 ContEnt1 ContSal1 ContEnt050 "
    "ContSal050 ContEnt020 ContSal020 ContEnt010 ContSal010 Hopper50 Hopper20 Hopper10 Hopper5 Hopper2 "
    "Hopper1 Hopper050 Hopper020 Hopper010 Hopper100 Hopper200 FUltArqHopper",
    "Arqueos: CodMaquina Fecha CodLocal 10cts 20cts 50cts 1Euro 2Euros 5Euros 10Euros 20Euros 50Euros "
    "100Euros 200Euros 500Euros Hopper Fallos Bote Varios Ajuste Picos Justificacion Notas Cont1 Cont2 "
    "Cont3 Cont4 Cont5",
    "RecaudaVarios: Id CodLocal Maquina Fecha Hora Latitud Longitud | RecaudaVarios_iMaquina",
    "Importaciones: Id Suma Origen Fichero Fecha Hora Usuario Filas | Importaciones_iSuma",
    "AuxPlacaAux: Id Maquina Fecha CodLocal Notas | AuxPlacaAux_iMaquina",
    "ContadoresAux: Id Maquina Fecha CodLocal Hora ContEnt100 ContSal100 ContEnt50 ContSal50 ContEnt20 "
    "ContSal20 ContEnt10 ContSal10 ContEnt5 ContSal5 ContEnt2 ContSal2 ContEnt1 ContSal1 ContEnt050 "
    "ContSal050 ContEnt020 ContSal020 ContEnt010 ContSal010 Hopper50 Hopper20 Hopper10 Hopper5 Hopper2 "
    "Hopper1 Hopper050 Hopper020 Hopper010 Hopper100 Hopper200 | ContadoresAux_iMaquina",
    "LotesPDA: Lote Dispositivo Fecha",
    "RecaudaVariosAux: Id CodLocal Maquina Fecha Hora Latitud Longitud | RecaudaVariosAux_iMaquina",
    "Facturas: NumFra FacturaEmp Fecha CodLocal NomCliente Nif Titular Control RecaudaB CantiMaqB "
    "ServicioB IvaB TotalB RecaudaA IvaReperA IngresosA CantiMaqA ServicioA IvaA TotalA RecaudaJ "
    "IvaReperJ IngresosJ CantiMaqJ ServicioJ IvaJ TotalJ FechaEnvio FacturaVaria TipoFactuVaria "
    "ConceptoFactuVarias | Facturas_iFacLocal",
    "Lineas: ID Factura Fecha Cli Maquina Modelo Permiso Guia SERIE Tipo Bruto Local Neto TipoIva | "
    "Lineas_iFraFecha",
    "FactuAux: NumFra FacturaEmp Fecha CodLocal NomCliente Nif Titular Control RecaudaB CantiMaqB "
    "ServicioB IvaB TotalB RecaudaA IvaReperA IngresosA CantiMaqA ServicioA IvaA TotalA RecaudaJ "
    "IvaReperJ IngresosJ CantiMaqJ ServicioJ IvaJ TotalJ FechaEnvio FacturaVaria TipoFactuVaria "
    "ConceptoFactuVarias | FactuAux_iFacLocal",
    "LineAux: ID Factura Fecha Cli Maquina Modelo Permiso Guia SERIE Tipo Bruto Local Neto TipoIva | "
    "LineAux_iFraFecha",
    "RecFraAux: Id CodLocal Maquina Fecha | RecFraAux_iLocalMaq",
    "Ingresos: ID Fecha Concepto Observaciones Importe Local | Ingresos_iLocal",
    "Gastos: Id Fecha Concepto Observaciones Importe Local | Gastos_iLocal",
    "TarifasTasas: Comunidad Tipo Ejercicio Cuota CuotaBaja Jugadores",
    "TasasComunidad: Id Codigo Modelo Serie Cliente Provincia Empresa CuotaTri CuotaSem",
    "EnlaceContable: Id CodLocal CtaIngresosA CtaIngresosB CtaIngresosJ CtaGastosA CtaGastosB CtaGastosJ "
    "CtaClientesVarios | EnlaceContable_CodLocal",
    "ClientesPotenciales: Id EmpresaOperadora Local Direccion Poblacion Provincia FContrato FFinContrato "
    "NMaq FAutorizacion VtoAutorizacion Comercial FProxVisita Notas | ClientesPotenciales_iLocal",
    "VisitasPotenciales: Id Cliente Fecha Comercial Notas | VisitasPotenciales_iCliente",
    "Even: Auto Fecha Hora Tipo Breve Aplia Aviso Alarma SMSAuto Telefono Terminado Operador Operario "
    "Local Maquina Grupo | Even_iFecha Even_iAuto",
    "Empleados: Codigo Tipo Nombre Nif Ssocial Direccion CPostal Poblacion Provincia Telefono Movil "
    "EmailAvisosGPRS OCULTARINFOREC BLOQUEARRESTELEM INACTIVO Zona",
    "Averias: Cliente Fecha Maquina Tecnico Tipo Estado Llegada Salida Tiempo Gasto Detalle CEntrada "
    "CSalida Hopper Carga C2Entrada C2Salida Diferencia PasosE PasosS Compensada LibreCur LibreN LibreA "
    "Hora Latitud Longitud | Averias_iMaquina",
    "AuxPreparacion: CodLocal NomLocal CodMaq Modelo DiasRec DiasCheck UltChequeo HopperAct ContGen "
    "Play10 Porcen TotalMonedas Rec010 Rec020 Rec050 Rec1 Rec2 Rec5 Rec10 Rec20 Rec50 Alarmas AlarmaDias "
    "AlarmaHopper AlarmaRecauda AlarmaEfectivo OrdenTotalLocal Zona PorcenAnt | AuxPreparacion_iCodLocal",
    "AuxComprobacion: CodLocal NomLocal CodMaq Modelo DiasCheck UltChequeoTeorico HopperActTeorico "
    "HopperActReal ChequeadoReal ContGenTeorico ContGenReal DiasRecTeorico PorcenTeorico Rec010Teorico "
    "Rec020Teorico Rec050Teorico Rec1Teorico Rec2Teorico Rec5Teorico Rec10Teorico Rec20Teorico "
    "Rec50Teorico Rec010Real Rec020Real Rec050Real Rec1Real Rec2Real Rec5Real Rec10Real Rec20Real "
    "Rec50Real Play10Teorico Play10Real TotalMonedasTeorico TotalMonedasReal DiferReal RecupReal",
    "Telemetria: Codigo Modelo PasoEnt1 PasoSal1 Entrada1 Salida1 FechaUltRecauda HoraUltRecauda "
    "FHUltConexion Jugadas Apostado Pagado Bruto Porcen Media EntradaAct SalidaAct IMEI UltConex "
    "FUltRecauda CodCli CodMaq NLocal Fecha Hora MediaLocal NumMaquinas",
    "TelemetriaDia: Fecha Entradas Salidas Bruto | TelemetriaDia_iFecha",
    "TelemetriaSemMaq: Codigo Modelo Imei Lunes Martes Miercoles Jueves Viernes Sabado Domingo Total | "
    "TelemetriaSemMaq_iCodigo",
    "TelemetriaSemHora: Hora Lunes Martes Miercoles Jueves Viernes Sabado Domingo Total | "
    "TelemetriaSemHora_iHora",
    "TempControlHoras: Fecha RFSalon Codigo Modelo Horas HorasJuego",
    "MinutosJuego: Codigo Maquina Minutos | MinutosJuego_iCodigoMin",
};

} // namespace

// Builds the list afresh on every call, with nothing cached, so each caller gets its own vector to
// keep or change. The parse has no failure path: a line without '|' simply gets no indexes, and
// only a missing colon gives a wrong shape (see below). Column and index names keep their case and
// the order in which the line spells them.
std::vector<TableShape> earliestTableShapes()
{
    // Ends with exactly one shape per array entry, none skipped or merged, so two entries naming
    // the same table would give two shapes with that name.
    std::vector<TableShape> out;
    // A range-for over the array itself, whose size the compiler knows, so adding or removing an
    // entry needs no count kept anywhere. Adjacent literals in one entry are joined with nothing
    // between them. That is why every piece continuing on the next line ends with a space; a piece
    // without it would fuse two names, turning "Boton3" and "Boton4" into "Boton3Boton4".
    for (const char *line : EarliestShapes) {
        // Latin-1 maps each byte to one character, so the text matches the literal byte for byte;
        // the names in the array are plain ASCII, including those that start with a digit such as
        // "10cts".
        const QString text = QString::fromLatin1(line);
        // The first colon splits the name from the rest, and no name or column holds one. For
        // "Descri: PR Ex1 Ex2" the colon is at index 6. An entry must keep its colon: without one,
        // indexOf gives -1, left(-1) returns the whole line as the name and mid(0) returns the
        // whole line again as the rest, so the table's own name would also turn up as a column.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // Everything after the colon, leading space included: " PR Ex1 Ex2" for the Descri line.
        // That space, like the ones around '|', leaves empty parts that the splits below drop.
        const QString rest = text.mid(colon + 1);
        // A fresh shape for each line, so no columns or indexes of the previous table carry over.
        TableShape t;
        // The text before the colon, untrimmed: "Descri" here. A space typed before a colon would
        // stay at the end of the name, since only the lists below are cut on spaces.
        t.name = text.left(colon);
        // Field 0 of the rest split at '|' is the column list, and when the line has no '|' it is
        // the whole rest. Splitting on single spaces with SkipEmptyParts drops the leading space,
        // the space before '|' and any doubled space. For "HisTitu: Id Local Dni Titular FAlta
        // FBaja | HisTitu_iLocal" this gives the six columns Id, Local, Dni, Titular, FAlta and
        // FBaja.
        t.columns = rest.section(QLatin1Char('|'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Fields from 1 to the end are the indexes. section returns an empty string when there is
        // no '|', so the split gives an empty list rather than one empty name. The HisTitu line
        // gives the single index HisTitu_iLocal, the MAQUINAS line gives three (MAQUINAS_iLocal,
        // MAQUINAS_iGuia and MAQUINAS_iPermiso), and "Descri: PR Ex1 Ex2" gives none.
        t.indexes = rest.section(QLatin1Char('|'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Moved in, so the name and the two lists pass into the vector without a copy.
        out.push_back(std::move(t));
    }
    // The shapes come back in the array's order, with Avisos first and MinutosJuego last.
    return out;
}

} // namespace ravelmon
