# The layers of the libraries. A library may link and include what lies in lower layers,
# and of its own layer only what it names below; nothing may reach upwards, so the graph
#   platform <- model <- {Components, compiler, backend, debugger, programmer} <- ide <- windows
# stays free of cycles. Programs, tools, tests and benchmarks stand above all of it and are
# not checked.
#
# Read by the top-level CMakeLists.txt (the link check, at configure time) and by
# CheckLayers.cmake (the include check, a test).

# library:folder:layer
set(KESTREL_LAYERS
  kplatform:platform:0
  kplatform_ui:platform/ui:1
  kmodel:model:1
  kcomponents:Components:2
  kcompiler:compiler:2
  kbackend:backend:2
  kdebugger:debugger:2
  kprogrammer:programmer:2
  kide:ide:3
  kide_ui:ide/ui:4
  kdebugger_ui:debugger/ui:4
  kprogrammer_ui:programmer/ui:4)

# Links inside one layer that are allowed: from>to. They must not form a cycle.
set(KESTREL_LAYER_SIBLINGS
  kcompiler>kcomponents      # the compiler runs the preprocessor
  kdebugger_ui>kide_ui)      # the debug windows join the main window at its registration point

# Links that break the rule today and are to go. The check fails on any other, and on a
# listed one that is gone (so that the list only ever shrinks).
set(KESTREL_LAYER_KNOWN_VIOLATIONS)

# The columns of KESTREL_LAYERS as three lists of the same order.
set(KESTREL_LAYER_LIBRARIES "")
set(KESTREL_LAYER_FOLDERS "")
set(KESTREL_LAYER_NUMBERS "")
foreach(_e ${KESTREL_LAYERS})
  string(REPLACE ":" ";" _p "${_e}")
  list(GET _p 0 _l)
  list(GET _p 1 _f)
  list(GET _p 2 _n)
  list(APPEND KESTREL_LAYER_LIBRARIES ${_l})
  list(APPEND KESTREL_LAYER_FOLDERS ${_f})
  list(APPEND KESTREL_LAYER_NUMBERS ${_n})
endforeach()

# kestrel_layer_of(lib out_layer out_folder): empty when the library has no layer.
function(kestrel_layer_of lib out_layer out_folder)
  list(FIND KESTREL_LAYER_LIBRARIES "${lib}" _i)
  if(_i LESS 0)
    set(${out_layer} "" PARENT_SCOPE)
    set(${out_folder} "" PARENT_SCOPE)
  else()
    list(GET KESTREL_LAYER_NUMBERS ${_i} _n)
    list(GET KESTREL_LAYER_FOLDERS ${_i} _f)
    set(${out_layer} ${_n} PARENT_SCOPE)
    set(${out_folder} ${_f} PARENT_SCOPE)
  endif()
endfunction()

# kestrel_layer_library_of_folder(folder out_lib): the library of a folder (relative to the
# tree), empty for none.
function(kestrel_layer_library_of_folder folder out_lib)
  list(FIND KESTREL_LAYER_FOLDERS "${folder}" _i)
  if(_i LESS 0)
    set(${out_lib} "" PARENT_SCOPE)
  else()
    list(GET KESTREL_LAYER_LIBRARIES ${_i} _l)
    set(${out_lib} ${_l} PARENT_SCOPE)
  endif()
endfunction()

# kestrel_layer_edge_ok(from to out): TRUE when `from` may use `to` (both with layers).
function(kestrel_layer_edge_ok from to out)
  kestrel_layer_of(${from} _lf _ff)
  kestrel_layer_of(${to} _lt _ft)
  if(from STREQUAL to OR _lt LESS _lf)
    set(${out} TRUE PARENT_SCOPE)
  elseif(_lt EQUAL _lf AND ("${from}>${to}" IN_LIST KESTREL_LAYER_SIBLINGS))
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# kestrel_layer_check_edges(edges out_errors): edges "from>to"; the errors as a list of texts.
function(kestrel_layer_check_edges edges out_errors)
  set(_errors "")
  foreach(_e ${edges})
    string(REPLACE ">" ";" _p "${_e}")
    list(GET _p 0 _from)
    list(GET _p 1 _to)
    kestrel_layer_edge_ok(${_from} ${_to} _ok)
    if(NOT _ok AND NOT _e IN_LIST KESTREL_LAYER_KNOWN_VIOLATIONS)
      list(APPEND _errors "${_from} uses ${_to}, which lies in its own or a higher layer")
    endif()
  endforeach()
  foreach(_k ${KESTREL_LAYER_KNOWN_VIOLATIONS})
    if(NOT _k IN_LIST edges)
      list(APPEND _errors "${_k} is listed as a known violation but is gone: take it off the list")
    endif()
  endforeach()
  set(${out_errors} "${_errors}" PARENT_SCOPE)
endfunction()
