#!/usr/bin/env bash
# Makes a throwaway certificate authority and a server certificate for HTTPS tests on loopback.
#
#   make_certs.sh OUTDIR [HOST...]
#
# OUTDIR/ca.pem, ca.key          the test CA
# OUTDIR/server.pem, server.key  server certificate (SAN: every HOST, plus localhost and 127.0.0.1), signed by the CA
# OUTDIR/certs/                  copy of /etc/ssl/certs with the CA added (appended to ca-certificates.crt, rehashed);
#                                bind-mount it over /etc/ssl/certs in a private mount namespace (see netns.sh)
#
# The certificates are issued under a clock set ten years back and run for twenty years, so tests that fake the
# date (libfaketime) still find them valid.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 OUTDIR [HOST...]" >&2
    exit 2
fi
out=$1
shift
mkdir -p "$out"
out=$(cd "$out" && pwd)

faketime_lib=""
for f in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 /usr/lib/*/faketime/libfaketime.so.1; do
    if [ -e "$f" ]; then faketime_lib=$f; break; fi
done
if [ -z "$faketime_lib" ]; then
    echo "make_certs.sh: libfaketime not found (package libfaketime)" >&2
    exit 1
fi
backdated_openssl() {
    LD_PRELOAD="$faketime_lib" FAKETIME="-3650d" FAKETIME_DONT_FAKE_MONOTONIC=1 openssl "$@"
}

# Subject alternative names: given names and addresses, always localhost and 127.0.0.1, no duplicates.
declare -A seen=()
san=""
for h in localhost 127.0.0.1 "$@"; do
    [ -n "$h" ] || continue
    [ -z "${seen[$h]+x}" ] || continue
    seen[$h]=1
    if [[ $h =~ ^[0-9]+(\.[0-9]+){3}$ || $h == *:* ]]; then
        san+="${san:+,}IP:${h#[}"
        san=${san%]}
    else
        san+="${san:+,}DNS:$h"
    fi
done

cd "$out"
umask 077
backdated_openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout ca.key -out ca.pem -days 7300 -subj "/CN=Tavrel Events throwaway test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
backdated_openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout server.key -out server.csr -subj "/CN=${1:-localhost}" 2>/dev/null
cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$san
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid,issuer
EXT
backdated_openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -days 7300 -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl
chmod 644 ca.pem server.pem
chmod 600 ca.key server.key

# The trust store: the system's certificates plus the test CA.
umask 022
rm -rf certs
cp -a /etc/ssl/certs certs
rm -f certs/ca-certificates.crt
cat /etc/ssl/certs/ca-certificates.crt ca.pem > certs/ca-certificates.crt
cp ca.pem certs/tavrel-test-ca.pem
openssl rehash certs >/dev/null 2>&1
openssl verify -CAfile ca.pem server.pem >/dev/null
