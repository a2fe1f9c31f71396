#!/usr/bin/env bash
# Signs Windows executables in place with Authenticode (osslsigncode), for the release command
# and the installer's build, which runs it on the installer and on the uninstaller it writes.
#
# Usage: packaging/sign.sh FILE...
# The certificate and its key are a PKCS#12 file, MORVANE_SIGN_PKCS12, whose password is
# MORVANE_SIGN_PASSWORD; MORVANE_SIGN_TIMESTAMP, when set, is an RFC 3161 time stamp server's
# address. The password goes to osslsigncode through a pipe, never on a command line or into a
# file. The signing time is SOURCE_DATE_EPOCH's when it is set, so that two signings of one build
# with one certificate give the same bytes (a time stamp server's answer differs each time).
set -euo pipefail

if [[ -z "${MORVANE_SIGN_PKCS12:-}" ]]; then
  echo "sign.sh: MORVANE_SIGN_PKCS12 is not set" >&2
  exit 2
fi
if [[ ! -r "$MORVANE_SIGN_PKCS12" ]]; then
  echo "sign.sh: cannot read the certificate file $MORVANE_SIGN_PKCS12" >&2
  exit 1
fi
options=(-pkcs12 "$MORVANE_SIGN_PKCS12" -readpass /dev/stdin -h sha256 -n "Morvane Sticker")
[[ -z "${MORVANE_SIGN_TIMESTAMP:-}" ]] || options+=(-ts "$MORVANE_SIGN_TIMESTAMP")
[[ -z "${SOURCE_DATE_EPOCH:-}" ]] || options+=(-time "$SOURCE_DATE_EPOCH")

for file in "$@"; do
  signed="$file.signed"
  rm -f "$signed"
  # printf is the shell's own: the password is in no process's arguments.
  if ! printf '%s' "${MORVANE_SIGN_PASSWORD:-}" |
    osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >"$file.sign.log" 2>&1; then
    cat "$file.sign.log" >&2
    rm -f "$signed" "$file.sign.log"
    echo "sign.sh: could not sign $file" >&2
    exit 1
  fi
  rm -f "$file.sign.log"
  mv -f "$signed" "$file"
  echo "Signed $file"
done
