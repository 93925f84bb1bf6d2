#!/usr/bin/env bash
# Installs the package on this machine with apt, uses the installed programs
# as a user would (the window under Xvfb included) and removes the package
# again, whatever happened.
#
#   installed_check.sh tarvos_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
work=$(mktemp -d)
remove()
{
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tarvos >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap remove EXIT

failures=0
passes=0
ok() { passes=$((passes + 1)); }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; echo "FAIL: apt-get install"; exit 1; }
grep -q "dialout" "$work/apt.log" && ok || fail "the installation says nothing about the dialout group"

for program in tarvos tarvos-qc tarvos-decode tarvos-sim tarvos-stats tarvos-export; do
    [[ $(command -v "$program") == /usr/bin/$program ]] && ok || fail "$program is not /usr/bin/$program"
    [[ $(man -w "$program" 2>/dev/null) == /usr/share/man/man1/$program.1.gz ]] && ok || fail "man -w $program"
    bash -c "source /usr/share/bash-completion/completions/$program && complete -p $program" >/dev/null 2>&1 \
        && ok || fail "no bash completion for $program"
done
version=$(QT_QPA_PLATFORM=offscreen /usr/bin/tarvos --version) && [[ $version == "KESTRIN Tarvos V:"* ]] && ok \
    || fail "tarvos --version: $version"
echo "$version"
/usr/bin/tarvos-qc --help | grep -q "^Usage: tarvos-qc" && ok || fail "tarvos-qc --help"
# The command-line tools run from where they are installed.
for program in tarvos-stats tarvos-export; do
    help=$("/usr/bin/$program" --help 2>&1) && grep -q "^Usage: $program " <<<"$help" && ok \
        || fail "$program --help did not exit 0 with its usage: $help"
done
ls /usr/share/applications/*.desktop | xargs grep -l "^Exec=tarvos$" >/dev/null && ok || fail "no desktop entry"
[[ -f /usr/share/icons/hicolor/scalable/apps/tarvos.svg && -f /usr/share/icons/hicolor/48x48/apps/tarvos.png ]] \
    && ok || fail "no icon"

# The installed window, run by this user (root in CI) with a home of its own
# and a preset for every user: its title shows, and at close it saves its
# settings in the user's configuration folder, starting from the preset,
# never beside the program.
export HOME=$work/home XDG_CONFIG_DIRS=$work/xdg XDG_RUNTIME_DIR=$work/run
unset XDG_CONFIG_HOME XDG_CACHE_HOME
mkdir -p "$HOME" "$XDG_CONFIG_DIRS/tarvos" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[Unit]\nIndex=2\n' >"$XDG_CONFIG_DIRS/tarvos/tarvos.ini"
cat >"$work/window.sh" <<'WINDOW'
cd "$HOME"
/usr/bin/tarvos --demo >"$HOME/out.txt" 2>&1 &
pid=$!
title=""
for _ in $(seq 1 100); do
    title=$(xwininfo -root -tree 2>/dev/null | grep -o '"KESTRIN Tarvos V:[^"]*"' | head -n1)
    [[ -n $title ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
echo "title: $title"
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
WINDOW
output=$(QT_QPA_PLATFORM=xcb xvfb-run -a bash "$work/window.sh" 2>&1 || true)
echo "$output"
grep -q '^title: "KESTRIN Tarvos V:' <<<"$output" && ok || { fail "no window title"; cat "$HOME/out.txt"; }
saved=$HOME/.config/tarvos/tarvos.ini
[[ -f $saved ]] && ok || fail "no settings saved in $saved"
grep -qx 'Index=2' "$saved" 2>/dev/null && ok || fail "the preset's unit was not read: $(cat "$saved" 2>/dev/null)"
[[ ! -e /usr/bin/tarvos.ini ]] && ok || { fail "settings written beside the installed program"; "${sudo_cmd[@]}" rm -f /usr/bin/tarvos.ini; }

remove
trap - EXIT
dpkg-query -W tarvos >/dev/null 2>&1 && fail "the package is still installed" || ok
echo "installed package: $passes passed, $failures failed"
[[ $failures -eq 0 ]]
