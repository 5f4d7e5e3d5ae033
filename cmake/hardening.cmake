# The usual hardening of Debian's builds, for every build but the sanitizer
# and fuzz ones (their checks take its place): position-independent
# executables, full RELRO with immediate binding, checked string and memory
# calls, stack protection.
option(QUORLA_HARDEN "Build with the usual hardening flags" ON)
if(QUORLA_HARDEN AND NOT QUORLA_SANITIZE AND NOT QUORLA_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
                      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
