#!/usr/bin/env bash
# Installs warcio, the archive reader the archive tests check our files with, from the npm
# registry into FOLDER (in the build tree), with the machine's Node.js and npm. Never fails:
# when npm or the registry cannot be reached, FOLDER/unavailable says why and the tests that
# need warcio skip with that reason.
#   install-warcio.sh FOLDER VERSION
folder=$1
version=$2
mkdir -p "$folder"
rm -f "$folder/unavailable"
if [ -x "$folder/node_modules/.bin/warcio" ] &&
   grep -q "\"version\": \"$version\"" "$folder/node_modules/warcio/package.json" 2>/dev/null; then
  exit 0
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node or npm is not installed (make test installs them)" >"$folder/unavailable"
  exit 0
fi
if ! log=$(cd "$folder" && timeout 300 npm install --no-audit --no-fund --no-save \
             --prefix "$folder" "warcio@$version" 2>&1); then
  { echo "npm could not install warcio@$version from the registry:"; echo "$log" | tail -5; } \
    >"$folder/unavailable"
fi
exit 0
