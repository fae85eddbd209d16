# LEAFDECK_SANITIZE: AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer for everything built after this point. Any
# undefined behaviour stops the program (-fno-sanitize-recover=all), so that a
# test meeting it fails.
#
# Every executable links the sanitizers' defaults (SanitizerDefaults.cpp.in),
# among them the suppressions of the system libraries' own leaks in
# cmake/sanitizers/lsan.supp: compiled in, they hold for the programs that the
# build runs itself, for ctest and for a run by hand, with no environment to set.
if(NOT LEAFDECK_SANITIZE)
  return()
endif()

set(LEAFDECK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${LEAFDECK_SANITIZER_FLAGS})
add_link_options(-fsanitize=address,undefined)

set(supp ${CMAKE_CURRENT_LIST_DIR}/sanitizers/lsan.supp)
file(READ ${supp} LEAFDECK_LSAN_SUPPRESSIONS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${supp})
configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizers/SanitizerDefaults.cpp.in
               ${CMAKE_BINARY_DIR}/sanitizers/SanitizerDefaults.cpp @ONLY)
add_library(leafdeck_sanitizer_defaults OBJECT ${CMAKE_BINARY_DIR}/sanitizers/SanitizerDefaults.cpp)
# Executables only: a static library would carry a second copy of the objects.
link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:leafdeck_sanitizer_defaults>)
