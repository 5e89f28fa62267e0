#!/usr/bin/env bash
# A private PostgreSQL server for the tests and the benchmark.
#
#   scripts/postgres.sh start DIR   makes a cluster in DIR (when there is none),
#                                   starts it on a free port, listening on a Unix
#                                   socket in DIR and on 127.0.0.1, and writes
#                                   DIR/pg_service.conf with the service
#                                   "corvane-test" (a trusted local user) and
#                                   "corvane-test-tcp" (a user with a password,
#                                   over TCP)
#   scripts/postgres.sh restart DIR stops it and starts it again on the same
#                                   port (a server restarted under its clients)
#   scripts/postgres.sh stop DIR    stops it
#
# The server looks for a cycle of lock waits after deadlock_timeout: 100 ms,
# well below the engine's lock wait of a second, so that a cycle answers 78
# before a wait runs out (84).
#
# initdb refuses to run as root: as root the server runs as the "postgres"
# user of Debian's package, which owns DIR.
set -euo pipefail

command=${1:-}
directory=${2:-}
if [ -z "$command" ] || [ -z "$directory" ]; then
  echo "usage: $0 start|restart|stop DIR" >&2
  exit 2
fi

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "$0: no PostgreSQL server found (scripts/setup.sh installs postgresql)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

data="$directory/data"

# SQL from standard input run by the server alone on database $1 (no server
# may be running on the cluster), each statement ended by a semicolon and an
# empty line. Single-user mode goes on past an error, so its log is read for
# one.
single() {
  as_owner "$bin/postgres" --single -D "$data" -j "$1" >"$directory/setup-$1.log" 2>&1 &&
    ! grep -q "ERROR" "$directory/setup-$1.log"
}

case "$command" in
  start)
    mkdir -p "$directory"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$directory"; fi
    if [ ! -f "$data/PG_VERSION" ]; then
      as_owner "$bin/initdb" -D "$data" -U corvane --auth-local=trust --auth-host=scram-sha-256 \
        -E UTF8 --no-instructions >"$directory/initdb.log" 2>&1
      # The database and the password user, made by the server in single-user
      # mode before it first listens; a cluster left half set up goes again.
      if ! single template1 <<SQL || ! single corvane <<SQL2; then
CREATE DATABASE corvane;

CREATE ROLE remote LOGIN PASSWORD 'remote-secret';

GRANT ALL ON DATABASE corvane TO remote;

SQL
GRANT ALL ON SCHEMA public TO remote;

SQL2
        rm -rf "$data"
        echo "$0: the new cluster could not be set up; see $directory/setup-*.log" >&2
        exit 1
      fi
    fi
    # A free port: ask the kernel for one, then hand it to the server (a
    # retry covers the rare case of it being taken in between).
    for attempt in 1 2 3 4 5; do
      port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
      if as_owner "$bin/pg_ctl" -D "$data" -l "$directory/server.log" -w -t 30 start \
          -o "-p $port -k $directory -c listen_addresses=127.0.0.1 -c fsync=on -c max_connections=200 -c deadlock_timeout=100ms" \
          >/dev/null 2>&1; then
        break
      fi
      port=""
    done
    if [ -z "$port" ]; then
      echo "$0: the server did not start; see $directory/server.log" >&2
      exit 1
    fi
    cat >"$directory/pg_service.conf" <<EOF
[corvane-test]
host=$directory
port=$port
dbname=corvane
user=corvane

[corvane-test-tcp]
host=127.0.0.1
port=$port
dbname=corvane
user=remote
EOF
    chmod 0644 "$directory/pg_service.conf"
    echo "$port" >"$directory/port"
    ;;
  restart)
    as_owner "$bin/pg_ctl" -D "$data" -l "$directory/server.log" -m fast -w -t 30 restart >/dev/null
    ;;
  stop)
    if [ -f "$data/postmaster.pid" ]; then
      as_owner "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    ;;
  *)
    echo "usage: $0 start|restart|stop DIR" >&2
    exit 2
    ;;
esac
