# The rules of the library layers (cmake/Layers.cmake) on uses given here, run as a test:
#   cmake -DSOURCE_DIR=<tree> -P tests/layers/LayerRules.cmake
# Every use below must be judged as stated; fails with the cases that are not.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/Layers.cmake)

set(_failures "")
# expect(edge allowed): one use from>to and whether the layers allow it.
function(expect edge allowed)
  kestrel_layer_check_edges("${edge}" _errors)
  if(_errors)
    set(_ok FALSE)
  else()
    set(_ok TRUE)
  endif()
  if(NOT _ok STREQUAL allowed)
    list(APPEND _failures "${edge}: expected ${allowed}, got ${_ok} ${_errors}")
    set(_failures "${_failures}" PARENT_SCOPE)
  endif()
endfunction()

expect(kmodel>kplatform TRUE)
expect(kcompiler>kmodel TRUE)
expect(kbackend>kmodel TRUE)
expect(kdebugger>kmodel TRUE)
expect(kcomponents>kmodel TRUE)
expect(kcompiler>kcomponents TRUE)   # the compiler runs the preprocessor
expect(kide>kcompiler TRUE)
expect(kide>kbackend TRUE)
expect(kide_ui>kide TRUE)
# Upwards, sideways between stages and into cycles.
expect(kplatform>kmodel FALSE)
expect(kmodel>kcompiler FALSE)
expect(kmodel>kbackend FALSE)
expect(kcompiler>kbackend FALSE)
expect(kbackend>kcompiler FALSE)
expect(kdebugger>kcompiler FALSE)
expect(kcomponents>kcompiler FALSE)
expect(kcompiler>kide FALSE)
expect(kide>kide_ui FALSE)

if(_failures)
  list(JOIN _failures "\n  " _text)
  message(FATAL_ERROR "layer rules judged wrongly:\n  ${_text}")
endif()
message(STATUS "layer rules hold")
