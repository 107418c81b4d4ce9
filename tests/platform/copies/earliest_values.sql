-- Rows as the earliest version taken wrote them, on top of earliest_schema.sql: a name and an
-- address pasted on several lines or with a tab into one-line boxes (which kept them then),
-- notes pasted from a word processor (its line break is char(11), its page break char(12); a
-- table cell's mark char(7), an optional hyphen char(31)), records with every optional field
-- empty, breakdowns saved before their client, machine or hour were known, a sundry invoice
-- without client.
INSERT INTO Empresa (Control, Empresa) VALUES ('A', 'OPERADORA');
INSERT INTO Clientes (Codigo, Local, Direccion, Observaciones, Empresa) VALUES ('00001', 'BAR' || char(13) || char(10) || 'PEPE' || char(9) || 'X', 'C/ MAYOR 1' || char(10) || '2º' || char(11) || 'IZQ', 'Cierra' || char(11) || 'en agosto' || char(12) || 'Llamar' || char(7) || ' antes' || char(31) || 'de ir', 'A');
INSERT INTO Clientes (Codigo, Local) VALUES ('00002', 'CAFÉ SIN MÁS');
INSERT INTO Titulares (Dni, Titular, Notas) VALUES ('B11111111', 'PEPE PÉREZ', 'Avisar' || char(11) || 'por la tarde');
INSERT INTO MAQUINAS (Codigo, Tipo, Local, Guia) VALUES ('M001', 'B', '00001', 'G-1' || char(9) || 'BIS');
INSERT INTO MAQUINAS (Codigo) VALUES ('M002');
INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Estado, Detalle) VALUES ('00001', '2026-12-01', NULL, NULL, 'ACTIVA', 'No enciende' || char(11) || 'revisar fuente');
INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Estado) VALUES (NULL, '2026-12-02', '10:00:00', 'M001', 'ACTIVA');
INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Estado) VALUES (NULL, NULL, NULL, NULL, 'ACTIVA');
INSERT INTO Facturas (NumFra, FacturaEmp, Fecha, CodLocal, NomCliente, Control, FacturaVaria, TipoFactuVaria, ConceptoFactuVarias) VALUES ('V-2026-1', 'V-2026-1', '2026-12-01', '', '', 'A', 1, 'I', 'Reparación' || char(11) || 'urgente');
INSERT INTO Ingresos (Fecha, Concepto, Observaciones, Importe) VALUES ('2026-12-01', 'VARIOS', 'Pagado' || char(11) || 'en mano', 10);
