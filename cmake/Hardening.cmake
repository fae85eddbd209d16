# LEAFDECK_HARDENING: the optimised builds (Release, RelWithDebInfo,
# MinSizeRel: the package's) get Debian's hardening flags, as dpkg-buildflags
# gives them with every hardening feature on: _FORTIFY_SOURCE (which needs
# optimisation, so not in Debug), the strong stack protector, format checks,
# and a read-only relocation table bound at start (relro, now). Debian's
# compiler makes position-independent executables already. A sanitizer build
# or fuzz build goes without: the fortified functions would bypass
# AddressSanitizer's.
if(NOT LEAFDECK_HARDENING OR LEAFDECK_SANITIZE OR LEAFDECK_FUZZ)
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags missing (scripts/install-deps installs dpkg-dev): no hardening flags")
  return()
endif()

set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  # Only the hardening: the build type chooses optimisation and debug
  # information, and the build tree is no package build's.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
            ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O.*)$")
  foreach(flag IN LISTS flags)
    if(kind STREQUAL "LDFLAGS")
      add_link_options("$<${optimised}:${flag}>")
    else()
      add_compile_options("$<${optimised}:${flag}>")
    endif()
  endforeach()
  list(APPEND LEAFDECK_HARDENING_FLAGS ${flags})
endforeach()
list(JOIN LEAFDECK_HARDENING_FLAGS " " shown)
message(STATUS "Hardening flags (optimised builds): ${shown}")
