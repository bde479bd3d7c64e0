#!/bin/sh
# Writes the ZIP-and-XML sample documents of the reader tests into this folder. Needs
# /usr/bin/python3 with python3-docx and python3-openpyxl, and LibreOffice (soffice) for the ODF
# and presentation files. The outputs are committed; run this again only to change them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/make_fixtures.py" "$here" "$work"
convert() {
    soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
        --convert-to "$1" --outdir "$here" "$2" >/dev/null 2>&1
}
convert odt "$here/sample.docx"
convert ods "$here/sample.xlsx"
convert odp "$work/sample.fodp"
convert pptx "$work/sample.fodp"
# openpyxl writes inline strings; LibreOffice writes the shared-string table.
cp "$here/sample.ods" "$work/shared-strings.ods"
convert xlsx "$work/shared-strings.ods"
