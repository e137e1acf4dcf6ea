#!/usr/bin/env bash
# The main job (`make run`): kwhttpd on 127.0.0.1:8080 (KW_HTTPD_LISTEN) serving the magazine site and the
# greeting extension from BUILD_DIR, in the foreground until Ctrl+C.
#
#   scripts/run.sh BUILD_DIR        (`make run` passes its Release tree, build-release)
#
# The magazine database (alias MIBASE) is BUILD_DIR/run/mibase.sqlite, made from the sample
# script when it is missing; KW_ALIAS_MIBASE, when set, names another one. The server works in
# BUILD_DIR/run, so the visit counter NumeroVisitas.DAT is kept there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
data="$build/run"
mkdir -p "$data"

db="$data/mibase.sqlite"
if [ -z "${KW_ALIAS_MIBASE:-}" ] && [ ! -f "$db" ]; then
  command -v sqlite3 >/dev/null || { echo "run: sqlite3 is missing (apt-get install sqlite3)" >&2; exit 1; }
  rm -f "$db.new"
  sqlite3 "$db.new" < "$root/magazinesite/sample/create_mibase.sql" >/dev/null
  mv "$db.new" "$db"
  echo "run: created the sample database $db"
fi
export KW_ALIAS_MIBASE="${KW_ALIAS_MIBASE:-$db}"

# A PostgreSQL connection string may hold a password: it is not shown.
shown_db=$(printf '%s' "$KW_ALIAS_MIBASE" | sed -E 's#(://[^:/@]*:)[^@]*@#\1***@#; s#(password *= *)[^ ]*#\1***#')
listen=${KW_HTTPD_LISTEN:-127.0.0.1:8080}

# The page list is printed once the server has bound its socket (its "listening on URL" line),
# so a port that is taken shows only the server's own error. The reader ignores Ctrl+C and
# keeps passing the server's lines on until the server has finished and closed its output.
banner() {
  trap '' INT TERM
  local line base
  while IFS= read -r line; do
    printf '%s\n' "$line"
    case "$line" in
      "kwhttpd: listening on "*)
        base=${line#kwhttpd: listening on }
        cat <<URLS
Magazine site:  $base/MagazineSite
                $base/MagazineSite/PaginaPersonal
                $base/MagazineSite/TablaRevistas
                $base/MagazineSite/ListaRevistas
                $base/MagazineSite/Consulta?ID_REVISTA=RPP14
Greeting:       $base/GreetingSite
Database: $shown_db   Visit counter: $data/NumeroVisitas.DAT
Stop with Ctrl+C.
URLS
        ;;
    esac
  done
}

cd "$data"
# The server picks its workers from the CPUs it may use (KW_HTTPD_THREADS to choose); its other
# KW_HTTPD_* settings reach it through the environment.
"$build/bin/kwhttpd" --listen "$listen" \
  --mount "/MagazineSite=$build/bin/MagazineSite.so" \
  --mount "/GreetingSite=$build/bin/GreetingSite.so" | banner
