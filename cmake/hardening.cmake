# SPDX-License-Identifier: MIT
# The hardening Debian's dpkg-buildflags gives packages (hardening=+all): a strong stack
# protector, checked string and memory functions (_FORTIFY_SOURCE=2, which needs optimisation, so
# not in Debug builds), format strings checked, and full RELRO with every symbol bound at load
# (bind now), for the library, its modules, the command and the tests alike.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
  "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
# Programs are position-independent executables.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
