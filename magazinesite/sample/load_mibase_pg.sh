#!/usr/bin/env bash
# Creates the magazine tables with the sample rows in an existing PostgreSQL database:
#
#   magazinesite/sample/load_mibase_pg.sh postgresql://user@host:5432/revistas
#
# The schema comes from create_mibase_pg.sql, the rows from the SQLite script create_mibase.sql
# (its INSERT statements are plain SQL that both engines read).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 POSTGRESQL_URI" >&2; exit 2; }
here=$(dirname "$0")
{
  cat "$here/create_mibase_pg.sql"
  echo "BEGIN;"
  sed -n '/^INSERT INTO/,/^COMMIT;/p' "$here/create_mibase.sql"
} | PGCLIENTENCODING=UTF8 psql -X -q -v ON_ERROR_STOP=1 -d "$1"
