#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package into a temporary
# folder, then checks both as a user's system would see them. Never touches the machine itself.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

tour=$tmp/tour.script
printf 'wait\nkey down\nwait\nkey enter\nwait\nkey right\nwait\nkey esc\nwait\nkey esc\n' > "$tour"

# A tree: programs, sample issue, pages, desktop entry, metadata, icons, completion, licences.
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/lumo-headless bin/lumo-issue bin/lumo-setup share/lumo/sample-issue/lumo.prg \
         share/lumo/sample-issue/lumo.cfg share/lumo/sample-issue/happy.mod \
         share/applications/lumo.desktop share/metainfo/org.lumo.reader.metainfo.xml \
         share/icons/hicolor/48x48/apps/lumo.png share/icons/hicolor/256x256/apps/lumo.png \
         share/bash-completion/completions/lumo-issue share/doc/lumo/copyright \
         share/man/man1/lumo-headless.1.gz share/man/man1/lumo-issue.1.gz; do
  [ -f "$prefix/$f" ] || fail "the installed tree lacks $f"
done
[ -e "$prefix/bin/lumo-demo" ] && fail "lumo-demo is a test program; it is not installed"
"$prefix/bin/lumo-headless" --dir "$prefix/share/lumo/sample-issue" --script "$tour" \
  --snapshots "$tmp/snaps" --max-seconds 120 || fail "the installed reader did not end with 0"
for page in "$prefix"/share/man/man1/*.1.gz; do
  out=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man -l $page: $out"
  grep -q "^NAME" <<<"$out" || fail "$page has no NAME section"
done
desktop-file-validate "$prefix/share/applications/lumo.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.lumo.reader.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate failed"
bash -c "source /usr/share/bash-completion/bash_completion 2>/dev/null || true
         source '$prefix/share/bash-completion/completions/lumo-issue'
         complete -p lumo-issue >/dev/null" || fail "the completion script does not load"

# The package: what it holds, and its programs reading its own sample issue where unpacked.
(cd "$build" && cpack -G DEB -B "$tmp/deb" >/dev/null)
deb=$(ls "$tmp"/deb/lumo_*.deb)
contents=$(dpkg-deb --contents "$deb")
for f in usr/bin/lumo-headless usr/bin/lumo-issue usr/bin/lumo-setup usr/share/man/man1/lumo-issue.1.gz \
         usr/share/applications/lumo.desktop usr/share/icons/hicolor/128x128/apps/lumo.png \
         usr/share/lumo/sample-issue/lumo.prg; do
  grep -q "\./$f\$" <<<"$contents" || fail "the package lacks /$f"
done
dpkg-deb --field "$deb" Depends | grep -q libopenmpt || fail "the package's dependencies lack libopenmpt"
dpkg-deb -x "$deb" "$tmp/root"
root=$tmp/root/usr
# The film encoder is a private module, out of the linker's paths: nothing to run ldconfig for.
dpkg-deb -e "$deb" "$tmp/control"
! grep -qs ldconfig "$tmp/control/postinst" "$tmp/control/postrm" "$tmp/control/triggers" ||
  fail "the package runs ldconfig for its private module"
modules=$(find "$root/lib" -name '*.so' 2>/dev/null)
[ -n "$modules" ] || fail "the package lacks the video encoder module"
# What parses hostile files is built hardened: stack protector, read-only relocations bound at
# once; the programs also position-independent and with fortified functions (in the module the
# compiler finds every call safe as it is, so that none needs the checked variant).
# (A build without Debian's hardening flags, as with the sanitizers, says so: LUMO_HARDENED=0.)
hardened=()
[ "${LUMO_HARDENED:-1}" = 0 ] || hardened=("$root"/bin/* $modules)
for f in "${hardened[@]}"; do
  name=${f#"$tmp/root"}
  program=0
  [[ $f == */bin/* ]] && program=1
  if command -v hardening-check >/dev/null; then
    out=$(hardening-check "$f" 2>&1 || true)
    checks=("Stack protected" "Read-only relocations" "Immediate binding")
    [ $program = 1 ] && checks+=("Position Independent Executable" "Fortify Source functions")
    for want in "${checks[@]}"; do
      grep -q "$want: yes" <<<"$out" || fail "$name: $(grep "$want:" <<<"$out" || echo "$want: ?")"
    done
  else
    symbols=$(readelf --dyn-syms -W "$f")
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name is built without a stack protector"
    readelf -lW "$f" | grep -q GNU_RELRO || fail "$name has no read-only relocations"
    readelf -dW "$f" | grep -qE 'BIND_NOW|FLAGS_1.*NOW' || fail "$name is not bound at once"
    [ $program = 0 ] || grep -qE ' __[a-z0-9_]+_chk(@| |$)' <<<"$symbols" ||
      fail "$name is built without _FORTIFY_SOURCE"
    [ $program = 0 ] || readelf -hW "$f" | grep -q 'Type: *DYN' ||
      fail "$name is not position-independent"
  fi
done
"$root/bin/lumo-issue" verify "$root/share/lumo/sample-issue/lumo.prg" >/dev/null ||
  fail "the packaged lumo-issue does not verify the packaged sample"
"$root/bin/lumo-headless" --dir "$root/share/lumo/sample-issue" --script "$tour" --max-seconds 120 ||
  fail "the packaged reader did not read the packaged sample"
if [ -x "$root/bin/lumo" ]; then
  # With no folder, and none here, lumo takes the sample beside it (and stops: no display).
  msg=$(cd "$tmp" && env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/lumo" 2>&1 || true)
  grep -q "reading the issue in $root/share/lumo/sample-issue" <<<"$msg" ||
    fail "lumo without a folder did not take the packaged sample: $msg"
fi
echo "check-install: the tree and the package are whole"
