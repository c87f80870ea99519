#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# sign.sh CERT KEY FILE: gives FILE (a program, an installer or a Windows Installer package) an
# Authenticode signature with osslsigncode, SHA-256, in place. CERT is the school's certificate
# (PEM or DER, with its chain), KEY its private key (PEM or DER); osslsigncode asks on the
# terminal for the key's password when it has one, so that the password never stands on a
# command line. Run by make-package.sh for each program and package, and by makensis for the
# installer and its uninstaller.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: sign.sh CERT KEY FILE" >&2
  exit 2
fi
cert=$1 key=$2 file=$3
signed=$(mktemp "$file.signed.XXXXXX")
trap 'rm -f "$signed"' EXIT
# osslsigncode will not write over a file that is there.
rm -f "$signed"
if ! osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n 'Ученик - Viradava' \
     -in "$file" -out "$signed" >"$signed.log" 2>&1; then
  cat "$signed.log" >&2
  rm -f "$signed.log"
  echo "sign.sh: osslsigncode could not sign $file" >&2
  exit 1
fi
rm -f "$signed.log"
mv "$signed" "$file"
