# Writes one desktop entry at install time, when the prefix is known: `cmake --install
# --prefix` may differ from the configured one. Set by the caller: ENTRY_TEMPLATE (the
# .desktop.in file) and ENTRY_PROGRAM (the program's name under <prefix>/bin).
file(READ "${ENTRY_TEMPLATE}" _text)
set(_exec "${CMAKE_INSTALL_PREFIX}/bin/${ENTRY_PROGRAM}")
# The entry's Exec key takes a path with blanks in double quotes.
if(_exec MATCHES " ")
  set(_exec "\"${_exec}\"")
endif()
string(REPLACE "@EXEC@" "${_exec}" _text "${_text}")
set(_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${ENTRY_PROGRAM}.desktop")
message(STATUS "Installing: ${_file}")
file(WRITE "${_file}" "${_text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_file}")
