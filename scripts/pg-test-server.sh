#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, on the loopback address, with a
# data folder of its own, run as the postgres system user. It speaks TLS with a
# certificate for 127.0.0.1 and localhost from a throwaway authority (DIR/ca.crt,
# also DIR/other-ca.crt: an authority that did not sign it).
#   pg-test-server.sh start DIR   prints the address the tests use (with sslrootcert)
#   pg-test-server.sh stop DIR
#   pg-test-server.sh halt DIR    stops it, keeping its data (an outage)
#   pg-test-server.sh resume DIR  starts it again on the same port
set -euo pipefail
action=$1
dir=$2
# The first free port from 55432 on, unless one is given.
port=${LIEFERANTEN_TEST_PG_PORT:-}
if [ -z "$port" ]; then
    for p in $(seq 55432 55531); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            port=$p
            break
        fi
    done
fi
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
case "$action" in
start)
    rm -rf "$dir"
    mkdir -p "$dir"
    chown postgres: "$dir"
    pwfile=$(mktemp)
    echo "postgres-test" > "$pwfile"
    chown postgres: "$pwfile"
    su postgres -s /bin/sh -c "'$bin/initdb' -D '$dir/data' -U postgres --auth-local=trust --auth-host=scram-sha-256 \
        --pwfile='$pwfile' -E UTF8 --locale=C.UTF-8" >"$dir/initdb.log" 2>&1
    rm -f "$pwfile"
    # The authority and the server's certificate, valid for a day.
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Lieferanten Test-CA" \
        -keyout "$dir/ca.key" -out "$dir/ca.crt" 2>/dev/null
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Andere CA" \
        -keyout "$dir/other-ca.key" -out "$dir/other-ca.crt" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
        -keyout "$dir/data/server.key" -out "$dir/server.csr" 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > "$dir/san.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial -days 1 \
        -extfile "$dir/san.ext" -out "$dir/data/server.crt" 2>/dev/null
    chown postgres: "$dir/data/server.key" "$dir/data/server.crt"
    chmod 600 "$dir/data/server.key"
    chmod 644 "$dir/ca.crt" "$dir/other-ca.crt"
    cat >> "$dir/data/postgresql.conf" <<CONF
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
CONF
    su postgres -s /bin/sh -c "'$bin/pg_ctl' -D '$dir/data' -l '$dir/server.log' -w \
        -o \"-c listen_addresses=127.0.0.1 -p $port -k '$dir'\" start" >/dev/null
    su postgres -s /bin/sh -c "'$bin/psql' -h '$dir' -p $port -U postgres -q -v ON_ERROR_STOP=1" <<SQL >/dev/null
CREATE ROLE lieferanten LOGIN PASSWORD 'testkennwort';
CREATE DATABASE lieferanten_test OWNER lieferanten;
-- A colleague who may change the table but not create tables.
CREATE ROLE lieferanten_nutzer LOGIN PASSWORD 'nutzerkennwort';
-- A role that may create objects in public (as every role could up to PostgreSQL 14).
CREATE ROLE lieferanten_pflanzer LOGIN PASSWORD 'pflanzerkennwort';
\connect lieferanten_test
GRANT CREATE ON SCHEMA public TO lieferanten_pflanzer;
SQL
    echo "$port" > "$dir/port"
    echo "postgresql://lieferanten:testkennwort@127.0.0.1:$port/lieferanten_test?sslrootcert=$dir/ca.crt"
    ;;
halt)
    su postgres -s /bin/sh -c "'$bin/pg_ctl' -D '$dir/data' -m immediate -w stop" >/dev/null
    ;;
resume)
    port=$(cat "$dir/port")
    su postgres -s /bin/sh -c "'$bin/pg_ctl' -D '$dir/data' -l '$dir/server.log' -w \
        -o \"-c listen_addresses=127.0.0.1 -p $port -k '$dir'\" start" >/dev/null
    ;;
stop)
    if [ -d "$dir/data" ]; then
        su postgres -s /bin/sh -c "'$bin/pg_ctl' -D '$dir/data' -m fast -w stop" >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
esac
