-- The magazine database (alias MIBASE) on a PostgreSQL server: the schema, in the types a table
-- of this kind takes there. The sample rows are those of create_mibase.sql;
-- load_mibase_pg.sh creates both in a database of a running server:
--
--   createdb revistas && magazinesite/sample/load_mibase_pg.sh postgresql://user@host/revistas
--
-- The names are unquoted, so the server keeps them in lower case; the site finds the table
-- Revistas whatever the case, and its query names articulos and its columns unquoted too.
-- A table named with quotes ("Revistas") is found as well, by its exact name first.
BEGIN;

CREATE TABLE Revistas (
  ID_REVISTA varchar(10) NOT NULL,  -- e.g. 'RPP14'
  Titulo     varchar(25),
  Numero     smallint,              -- issue number, NULL for a special issue
  Fecha      date,                  -- publication date (ISO text in a text column works too)
  Comentario varchar(128),
  Portada    bytea,                 -- cover picture
  Editorial  smallint               -- publisher number
);

CREATE TABLE articulos (
  ID_REVISTA  varchar(10),  -- the issue (Revistas.ID_REVISTA)
  Articulo    varchar(40),
  Autor       varchar(25),
  Descripcion varchar(128),
  Pagina      smallint,     -- first page
  Grupo       varchar(10)
);

CREATE INDEX articulos_revista ON articulos (ID_REVISTA);

COMMIT;
