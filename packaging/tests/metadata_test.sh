#!/usr/bin/env bash
# The desktop entry, the AppStream metadata and the manual pages pass the
# checks the desktop and Debian apply to them, without a complaint.
#
#   metadata_test.sh BUILD_PACKAGING_FOLDER APP_ID PROGRAM...
# Exits 77 (skipped) when a checker is not installed (./setup.sh --package
# installs them).
set -uo pipefail
folder=$1
id=$2
shift 2
programs=("$@")
for tool in desktop-file-validate appstreamcli man; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

failures=0
passes=0
check()
{
    local what=$1 output status
    shift
    output=$("$@" 2>&1)
    status=$?
    if [[ $status -ne 0 || -n $output ]]; then
        echo "FAIL: $what (exit $status)"
        sed 's/^/    /' <<<"$output"
        failures=$((failures + 1))
    else
        passes=$((passes + 1))
    fi
}

check "desktop entry" desktop-file-validate "$folder/$id.desktop"
# Errors and warnings fail; notes about optional fields (a screenshot) do not.
appstream()
{
    local out
    out=$(appstreamcli validate --no-net --no-color "$1" 2>&1)
    grep -E '^(E|W):' <<<"$out"
    ! grep -qE '^(E|W):' <<<"$out"
}
check "AppStream metadata" appstream "$folder/$id.metainfo.xml"
for page in "$folder"/man/*.1; do
    # What lintian runs on a page: groff's warnings, at a terminal's width.
    manpage()
    {
        LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null
    }
    check "manual page $(basename "$page")" manpage "$page"
    # The first NAME line names the program the page is for.
    name=$(basename "$page" .1)
    if ! sed -n '/^\.SH NAME/{n;p;q}' "$page" | grep -q "^${name//-/\\\\-} \\\\- "; then
        echo "FAIL: $page: its NAME line does not begin with $name"
        failures=$((failures + 1))
    else
        passes=$((passes + 1))
    fi
done
# One page for each installed program, and no other.
expected=$(printf '%s.1\n' "${programs[@]}" | sort)
got=$(cd "$folder/man" && ls -- *.1 | sort)
[[ $expected == "$got" ]] || { echo "FAIL: the manual pages are not one per program"; diff <(echo "$expected") <(echo "$got") | sed 's/^/    /'; failures=$((failures + 1)); }

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
