# Hardening for every build of the program, Linux and Windows, as Debian
# builds its packages (dpkg-buildflags with hardening=+all, and what Debian 13
# adds on amd64): the stack protector, fortified calls, format checks, and on
# Linux a position-independent executable whose relocations are read-only and
# bound at start, stack clash protection and CET landing pads. Included
# before the subdirectories, so every target of the project gets them: the
# tests and benchmarks run the code as it ships.
#
# On Windows the stack protector and the fortified calls need libssp, which
# the compiler links statically with the rest (-static), so the program still
# needs no DLL of its own; the PE file keeps ASLR (high entropy) and DEP.
# Windows probes every large stack frame already (___chkstk_ms), and uses no
# CET landing pads, so those two flags are Linux's only.
#
# Sanitizer and fuzz builds (Sanitizers.cmake) go without _FORTIFY_SOURCE:
# its checked calls go past the sanitizers' own checks of the same calls.

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(-fstack-protector-strong)  # the link pulls in libssp where it is separate

if(NOT LUTING_SANITIZE AND NOT LUTING_FUZZ)
  # Fortified calls need optimisation: a Debug build goes without.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

if(WIN32)
  add_link_options(-Wl,--dynamicbase,--high-entropy-va,--nxcompat)
else()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  # -fPIE for executables, -fPIC for libraries, -pie at the link.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    add_compile_options(-fstack-clash-protection -fcf-protection)
  endif()
endif()
