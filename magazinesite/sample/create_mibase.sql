-- The magazine database (alias MIBASE) with a sample set of magazines and articles.
--
--   sqlite3 mibase.sqlite < magazinesite/sample/create_mibase.sql
--
-- The schema is the contract between the magazine site and its database:
--   Revistas  one row per magazine issue, browsed in insertion order (no primary key)
--   articulos one row per article, found by the issue's identifier
-- Text is UTF-8; dates are ISO text (YYYY-MM-DD).
PRAGMA encoding = 'UTF-8';
PRAGMA journal_mode = WAL;

BEGIN;

CREATE TABLE Revistas (
  ID_REVISTA TEXT NOT NULL,  -- up to 10 characters, e.g. 'RPP14'
  Titulo     TEXT,           -- up to 25 characters
  Numero     INTEGER,        -- issue number (16-bit), NULL for a special issue
  Fecha      TEXT,           -- publication date, 'YYYY-MM-DD'
  Comentario TEXT,           -- remarks, up to 128 characters
  Portada    BLOB,           -- cover picture
  Editorial  INTEGER         -- publisher number (16-bit)
);

CREATE TABLE articulos (
  ID_REVISTA  TEXT,     -- the issue (Revistas.ID_REVISTA)
  Articulo    TEXT,     -- title, up to 40 characters
  Autor       TEXT,     -- up to 25 characters
  Descripcion TEXT,     -- summary, up to 128 characters
  Pagina      INTEGER,  -- first page (16-bit)
  Grupo       TEXT      -- subject group, up to 10 characters
);

CREATE INDEX articulos_revista ON articulos (ID_REVISTA);

INSERT INTO Revistas (ID_REVISTA, Titulo, Numero, Fecha, Comentario, Portada, Editorial) VALUES
  ('RPP10', 'Programación Práctica', 10, '1999-01-15', 'Especial compiladores', NULL, 1),
  ('RPP11', 'Programación Práctica', 11, '1999-02-15', 'Incluye disco con ejemplos', NULL, 1),
  ('RPP12', 'Programación Práctica', 12, '1999-03-15', NULL, NULL, 1),
  ('RPP13', 'Programación Práctica', 13, '1999-04-15', 'Número dedicado a Internet', NULL, 1),
  ('RPP14', 'Programación Práctica', 14, '1999-05-15', 'Componentes y bases de datos', NULL, 1),
  ('RPP15', 'Programación Práctica', 15, '1999-06-15', NULL, NULL, 1),
  ('RPP16', 'Programación Práctica', 16, '1999-07-15', 'Edición de verano', NULL, 1),
  ('MLX01', 'Mundo Linux', 1, '1999-03-01', 'Primer número', NULL, 2),
  ('MLX02', 'Mundo Linux', 2, '1999-04-01', NULL, NULL, 2),
  ('MLX03', 'Mundo Linux', 3, '1999-05-01', 'Guía de instalación', NULL, 2),
  ('MLX04', 'Mundo Linux', 4, '1999-06-01', NULL, NULL, 2),
  ('MLX05', 'Mundo Linux', 5, '1999-07-01', 'Servidores de red', NULL, 2),
  ('RDC21', 'Redes y Comunicaciones', 21, '1998-11-10', NULL, NULL, 3),
  ('RDC22', 'Redes y Comunicaciones', 22, '1998-12-10', 'Anuario de redes', NULL, 3),
  ('RDC23', 'Redes y Comunicaciones', 23, '1999-01-10', NULL, NULL, 3),
  ('RDC24', 'Redes y Comunicaciones', 24, '1999-02-10', 'Seguridad en la red', NULL, 3),
  ('BDH07', 'Bases de Datos Hoy', 7, '1999-02-20', NULL, NULL, 4),
  ('BDH08', 'Bases de Datos Hoy', 8, '1999-04-20', 'SQL paso a paso', NULL, 4),
  ('BDH09', 'Bases de Datos Hoy', 9, '1999-06-20', NULL, NULL, 4),
  ('CFU01', 'Código Fuente', 1, '1999-01-05', NULL, NULL, 1),
  ('CFU02', 'Código Fuente', 2, '1999-03-05', 'Algoritmos clásicos', NULL, 1),
  ('CFUEX', 'Código Fuente Especial', NULL, '1999-08-01', 'Número extraordinario, sin numerar', NULL, 1),
  ('ELI33', 'El Informático Técnico', 33, '1999-05-30', NULL, NULL, 3),
  ('ELI34', 'El Informático Técnico', 34, '1999-06-30', 'Montaje de equipos', NULL, 3),
  ('DWA02', 'Diseño Web Avanzado', 2, '1999-04-12', 'Hojas de estilo', NULL, 2),
  ('GYM11', 'Gráficos y Multimedia', 11, '1999-05-22', NULL, NULL, 4);

INSERT INTO articulos (ID_REVISTA, Articulo, Autor, Descripcion, Pagina, Grupo) VALUES
  ('RPP14', 'Componentes visuales paso a paso', 'Ana Belén Ortega', 'Cómo crear y registrar un componente propio', 12, 'Lenguajes'),
  ('RPP14', 'Acceso a bases de datos con SQL', 'Jorge Muñoz', 'Consultas con parámetros desde una aplicación', 20, 'Bases'),
  ('RPP14', 'Extensiones para servidores web', 'Lucía Fernández', 'Páginas dinámicas generadas desde una biblioteca', 28, 'Internet'),
  ('RPP14', 'Depuración de aplicaciones', 'Ramón Iglesias', 'Técnicas para encontrar errores difíciles', 36, 'Lenguajes'),
  ('RPP14', 'Objetos COM sin misterios', 'Carmen Navarro', 'Interfaces, fábricas de clases y registro', 44, 'Sistemas'),
  ('RPP14', 'Trucos del programador', 'Redacción', 'Pequeñas soluciones a problemas comunes', 58, 'Lenguajes'),
  ('RPP13', 'Páginas web con plantillas', 'Lucía Fernández', 'Etiquetas sustituidas en el servidor', 14, 'Internet'),
  ('RPP13', 'Correo electrónico desde programas', 'Pablo Gil', 'Envío de mensajes con sockets', 26, 'Internet'),
  ('RPP15', 'Gráficos en dos dimensiones', 'Elena Vidal', 'Líneas, rellenos y texto sobre un lienzo', 10, 'Gráficos'),
  ('RPP15', 'Hilos de ejecución', 'Jorge Muñoz', 'Secciones críticas y sincronización', 22, 'Sistemas'),
  ('MLX03', 'Instalar Linux en un portátil', 'Sergio Castro', 'Particiones, arranque y controladores', 8, 'Sistemas'),
  ('MLX03', 'El intérprete de órdenes', 'Marta Rubio', 'Guiones para automatizar tareas', 18, 'Sistemas'),
  ('MLX05', 'Servidor web en casa', 'Sergio Castro', 'Configuración básica y seguridad', 12, 'Internet'),
  ('RDC24', 'Cortafuegos para la pequeña empresa', 'Alberto Sanz', 'Filtrado de paquetes y reglas', 16, 'Redes'),
  ('RDC24', 'Redes privadas virtuales', 'Isabel Moreno', 'Túneles cifrados entre oficinas', 30, 'Redes'),
  ('BDH08', 'Consultas SQL paso a paso', 'Jorge Muñoz', 'SELECT, WHERE, ORDER BY y uniones', 6, 'Bases'),
  ('BDH08', 'Índices y rendimiento', 'Teresa León', 'Cuándo un índice acelera una consulta', 19, 'Bases'),
  ('CFUEX', 'Ordenación rápida explicada', 'Daniel Prieto', 'El algoritmo y su análisis', 4, 'Lenguajes'),
  ('DWA02', 'Hojas de estilo en cascada', 'Nuria Campos', 'Separar el contenido de la presentación', 9, 'Internet'),
  ('GYM11', 'Sonido digital en el PC', 'Víctor Herrera', 'Formatos, muestreo y compresión', 15, 'Gráficos');

COMMIT;
