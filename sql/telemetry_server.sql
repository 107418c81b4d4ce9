-- Ravelmon telemetry server: the tables the program reads and writes on the remote
-- telemetry database (MariaDB 10.3 or later, or MySQL 5.7 or later).
--
-- Setting up a server:
--   * The server must compare table names without case (lower_case_table_names = 1 in the
--     [mysqld] group of its configuration, set before the database is created): the program
--     and the boards' software write the same table as GPRS_HISTOLECTURAS and
--     gprs_histolecturas, MAQUINAS and maquinas.
--   * Create the database and an account for the program, then load this file into it:
--       CREATE DATABASE telemetria CHARACTER SET utf8mb4;
--       CREATE USER 'ravelmon'@'%' IDENTIFIED BY '...';
--       GRANT SELECT, INSERT, UPDATE, DELETE ON telemetria.* TO 'ravelmon'@'%';
--       mariadb telemetria < telemetry_server.sql
--   * In the program's configuration: BDTelemetria = the database name, DirBDTelemetria /
--     DirIntBDTelemetria = the server's address from the office and from elsewhere,
--     UserBDTelemetria / PassBDTelemetria = the account, PuertoBDTelemetria = its port.
--
-- Conventions the program relies on: dates are DATE and times TIME columns, compared as
-- 'YYYY-MM-DD' and 'hh:mm:ss' (a moment as CONCAT(FECHA,' ',HORA)); counters are cumulative
-- (a reading below the one before is a board reset: the counter counts again from 0, see
-- docs/databases.md); a board is named by its IMEI in normalised form (no leading zeros on a
-- short numeric one), and the readings by the code of the machine that held the board.
-- The server copies MAQUINAS, CLIENTES and RECAUDA must not gain columns named like those
-- of the GPRS tables (FECHA, HORA, CODMAQ, CONTENTRADA...): the listings join them without
-- qualifying every column.
--
-- The tables carry only the columns the program and the boards are known to share, plus our
-- indexes and the history's NUMLECTURA, the number the server gives each reading as it writes
-- it: readings of one second (a reset reported in the second of the reading before it) are
-- stepped in that order. A server the program did not set up may lack it (the program then
-- orders such readings by their counters); it is added with
--   ALTER TABLE GPRS_HISTOLECTURAS ADD NUMLECTURA BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY;
--
-- Every statement ends with a semicolon at the end of its line; the program splits the file
-- there to load it itself.

-- Latest state of each board: one row per board, written by the server on every report and
-- by the machine window when a board is registered, moved, released or reset.
CREATE TABLE IF NOT EXISTS GPRS_ULTLECTURA (
  IMEI VARCHAR(20) NOT NULL,
  CODMAQ VARCHAR(5) NOT NULL DEFAULT '',
  FECHA DATE NULL,
  HORA TIME NULL,
  CONTENTRADA BIGINT NOT NULL DEFAULT 0,
  CONTSALIDA BIGINT NOT NULL DEFAULT 0,
  CONTENTRADAINI BIGINT NOT NULL DEFAULT 0,
  CONTSALIDAINI BIGINT NOT NULL DEFAULT 0,
  ENT010 INT NOT NULL DEFAULT 0,
  ENT020 INT NOT NULL DEFAULT 0,
  ENT050 INT NOT NULL DEFAULT 0,
  ENT1 INT NOT NULL DEFAULT 0,
  ENT2 INT NOT NULL DEFAULT 0,
  ENT5 INT NOT NULL DEFAULT 0,
  ENT10 INT NOT NULL DEFAULT 0,
  ENT20 INT NOT NULL DEFAULT 0,
  ENT50 INT NOT NULL DEFAULT 0,
  PAGADAS010 INT NOT NULL DEFAULT 0,
  PAGADAS020 INT NOT NULL DEFAULT 0,
  PAGADAS050 INT NOT NULL DEFAULT 0,
  PAGADAS1 INT NOT NULL DEFAULT 0,
  PAGADAS2 INT NOT NULL DEFAULT 0,
  PAGADAS5 INT NOT NULL DEFAULT 0,
  PAGADAS10 INT NOT NULL DEFAULT 0,
  PAGADAS20 INT NOT NULL DEFAULT 0,
  PAGADAS50 INT NOT NULL DEFAULT 0,
  CAJON010 INT NOT NULL DEFAULT 0,
  CAJON020 INT NOT NULL DEFAULT 0,
  CAJON050 INT NOT NULL DEFAULT 0,
  CAJON1 INT NOT NULL DEFAULT 0,
  CAJON2 INT NOT NULL DEFAULT 0,
  TOTCAJON INT NOT NULL DEFAULT 0,
  VERSION VARCHAR(30) NOT NULL DEFAULT '',
  NUMSIM VARCHAR(30) NOT NULL DEFAULT '',
  COBERTURA INT NOT NULL DEFAULT 0,
  FECHAULTCONEXION DATE NULL,
  HORAULTCONEXION TIME NULL,
  TipoUltConexion VARCHAR(10) NOT NULL DEFAULT '',
  FENVIOCONT DATE NULL,
  HENVIOCONT TIME NULL,
  PROTOCOLO VARCHAR(10) NOT NULL DEFAULT '',
  PMANUAL BIGINT NOT NULL DEFAULT 0,
  CONTAPOSTADO BIGINT NOT NULL DEFAULT 0,
  Restar INT NOT NULL DEFAULT 0,
  PRIMARY KEY (IMEI),
  KEY ix_ultlectura_codmaq (CODMAQ)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- History of readings: one row per report of a board.
CREATE TABLE IF NOT EXISTS GPRS_HISTOLECTURAS (
  NUMLECTURA BIGINT NOT NULL AUTO_INCREMENT,
  IMEI VARCHAR(20) NOT NULL,
  CODMAQ VARCHAR(5) NOT NULL DEFAULT '',
  FECHA DATE NOT NULL,
  HORA TIME NOT NULL,
  CONTENTRADA BIGINT NOT NULL DEFAULT 0,
  CONTSALIDA BIGINT NOT NULL DEFAULT 0,
  ENT010 INT NOT NULL DEFAULT 0,
  ENT020 INT NOT NULL DEFAULT 0,
  ENT050 INT NOT NULL DEFAULT 0,
  ENT1 INT NOT NULL DEFAULT 0,
  ENT2 INT NOT NULL DEFAULT 0,
  ENT5 INT NOT NULL DEFAULT 0,
  ENT10 INT NOT NULL DEFAULT 0,
  ENT20 INT NOT NULL DEFAULT 0,
  ENT50 INT NOT NULL DEFAULT 0,
  PAGADAS010 INT NOT NULL DEFAULT 0,
  PAGADAS020 INT NOT NULL DEFAULT 0,
  PAGADAS050 INT NOT NULL DEFAULT 0,
  PAGADAS1 INT NOT NULL DEFAULT 0,
  PAGADAS2 INT NOT NULL DEFAULT 0,
  PAGADAS5 INT NOT NULL DEFAULT 0,
  PAGADAS10 INT NOT NULL DEFAULT 0,
  PAGADAS20 INT NOT NULL DEFAULT 0,
  PAGADAS50 INT NOT NULL DEFAULT 0,
  PRIMARY KEY (NUMLECTURA),
  -- The counters ride in the machine index so the daily and weekly aggregates group a year of
  -- readings from the index alone (a server set up before: drop and add ix_histo_codmaq).
  KEY ix_histo_codmaq (CODMAQ, FECHA, HORA, CONTENTRADA, CONTSALIDA),
  KEY ix_histo_imei (IMEI, FECHA, HORA),
  KEY ix_histo_fecha (FECHA)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Events of a board: power on and off, the establishment's program opened and closed...
CREATE TABLE IF NOT EXISTS GPRS_EVENTOS (
  IMEI VARCHAR(20) NOT NULL,
  CodMaq VARCHAR(5) NOT NULL DEFAULT '',
  Fecha DATE NOT NULL,
  Hora TIME NOT NULL,
  Evento VARCHAR(60) NOT NULL DEFAULT '',
  KEY ix_eventos_imei (IMEI, Fecha, Hora),
  KEY ix_eventos_codmaq (CodMaq, Fecha, Hora),
  KEY ix_eventos_fecha (Fecha)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Error counters of a board; the program only deletes a board's rows.
CREATE TABLE IF NOT EXISTS GPRS_CONTERRORES (
  IMEI VARCHAR(20) NOT NULL,
  Fecha DATE NULL,
  Hora TIME NULL,
  Error VARCHAR(60) NOT NULL DEFAULT '',
  Contador INT NOT NULL DEFAULT 0,
  KEY ix_conterrores_imei (IMEI)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Plays counted by the boards.
CREATE TABLE IF NOT EXISTS JUGADAS (
  CODMAQ VARCHAR(5) NOT NULL DEFAULT '',
  FECHA DATE NOT NULL,
  HORA TIME NOT NULL,
  TOTJUGADAS INT NOT NULL DEFAULT 0,
  KEY ix_jugadas_codmaq (CODMAQ, FECHA, HORA)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Server copy of the operator's machines with a board, kept by the machine window. Steps
-- and counters may not be empty: a machine saved without them is refused here.
CREATE TABLE IF NOT EXISTS MAQUINAS (
  CODIGO VARCHAR(5) NOT NULL,
  MODELO VARCHAR(60) NOT NULL DEFAULT '',
  PASOENT1 DECIMAL(12,4) NOT NULL,
  PASOSAL1 DECIMAL(12,4) NOT NULL,
  ENTRADA1 DOUBLE NOT NULL,
  SALIDA1 DOUBLE NOT NULL,
  LOCAL VARCHAR(5) NOT NULL DEFAULT '',
  IMEI VARCHAR(20) NOT NULL DEFAULT '',
  TIPO_SAS VARCHAR(2) NOT NULL DEFAULT '2',
  PRIMARY KEY (CODIGO),
  KEY ix_maquinas_imei (IMEI),
  KEY ix_maquinas_local (LOCAL)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Server copy of the clients that hold those machines.
CREATE TABLE IF NOT EXISTS CLIENTES (
  CODIGO VARCHAR(5) NOT NULL,
  LOCAL VARCHAR(60) NOT NULL DEFAULT '',
  PRIMARY KEY (CODIGO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Server copy of each machine's last collection. Counters, gross and prize percentage may
-- not be empty.
CREATE TABLE IF NOT EXISTS RECAUDA (
  MAQUINA VARCHAR(5) NOT NULL,
  ENTRADA1 DOUBLE NOT NULL,
  SALIDA1 DOUBLE NOT NULL,
  FECHA DATE NOT NULL,
  HORA TIME NULL,
  EURBRUTO DECIMAL(14,4) NOT NULL,
  PREMIOS DOUBLE NOT NULL,
  PRIMARY KEY (MAQUINA)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Notices for the technicians' hand-held devices.
CREATE TABLE IF NOT EXISTS notificaciones (
  Dispositivo VARCHAR(6) NOT NULL,
  Fecha DATE NOT NULL,
  Hora TIME NOT NULL,
  Titulo VARCHAR(60) NOT NULL DEFAULT '',
  Texto VARCHAR(255) NOT NULL DEFAULT '',
  KEY ix_notificaciones_dispositivo (Dispositivo, Fecha, Hora)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
