# Locates libsimavr (the independent oracle for the simulator) and defines the imported
# target kestrel_simavr when it is there. Only the simavr driver of the test support library
# (tests/support, ktestsupport_simavr) links it; the tools, which are configured before the
# tests, include this file to learn whether that driver will be there. The library's
# pkg-config flags are meant for AVR firmware, so the paths are found directly.
if(NOT TARGET kestrel_simavr)
  find_path(SIMAVR_INCLUDE_DIR sim_avr.h PATH_SUFFIXES simavr)
  find_library(SIMAVR_LIBRARY NAMES simavr)
  find_library(SIMAVR_ELF_LIBRARY NAMES elf)
  if(SIMAVR_INCLUDE_DIR AND SIMAVR_LIBRARY AND SIMAVR_ELF_LIBRARY)
    add_library(kestrel_simavr INTERFACE IMPORTED)
    target_include_directories(kestrel_simavr INTERFACE ${SIMAVR_INCLUDE_DIR} ${SIMAVR_INCLUDE_DIR}/avr)
    target_link_libraries(kestrel_simavr INTERFACE ${SIMAVR_LIBRARY} ${SIMAVR_ELF_LIBRARY})
  endif()
endif()
