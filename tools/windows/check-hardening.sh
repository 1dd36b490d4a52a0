#!/usr/bin/env bash
# Checks that a Windows executable of the program is built hardened and
# reproducible: ASLR with high entropy and DEP in its DllCharacteristics
# (0x20 | 0x40 | 0x100), no link time in its header, the stack protector and
# fortified calls linked in (libssp's __stack_chk_fail and a __*_chk
# routine), and no DLL of its own among its imports (libssp, libstdc++,
# libgcc and winpthread are linked in statically).
#
#   tools/windows/check-hardening.sh EXE [OBJDUMP]
#
# Prints "check-hardening: OK: ..." and exits 0, or names what is missing and
# exits 1.
set -euo pipefail
exe=$1
objdump=${2:-x86_64-w64-mingw32-objdump}

fail() {
  echo "check-hardening: FAILED: $exe: $*" >&2
  exit 1
}

headers=$(TZ=UTC "$objdump" -p "$exe") || fail "$objdump -p failed"
flags=$(sed -n 's/^DllCharacteristics[[:space:]]*\([0-9a-fA-F]*\)$/\1/p' <<<"$headers")
[ -n "$flags" ] || fail "no DllCharacteristics in the headers"
(((16#$flags & 16#160) == 16#160)) ||
  fail "DllCharacteristics $flags lacks HIGH_ENTROPY_VA, DYNAMIC_BASE or NX_COMPAT (0x160)"
grep -Eq '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$' <<<"$headers" ||
  fail "the header carries a link time: $(grep '^Time/Date' <<<"$headers")"

symbols=$("$objdump" -t "$exe") || fail "$objdump -t failed"
grep -Eq ' __stack_chk_fail$' <<<"$symbols" || fail "no __stack_chk_fail: built without the stack protector"
grep -Eq ' __[a-z]+_chk$' <<<"$symbols" || fail "no __*_chk routine: built without fortified calls"

dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
own=$(grep -i '^lib' <<<"$dlls") || true
[ -z "$own" ] || fail "needs DLLs of its own: $own"

echo "check-hardening: OK: $exe: DllCharacteristics $flags, no time stamp," \
  "stack protector and fortified calls, imports only $(tr '\n' ' ' <<<"$dlls")"
