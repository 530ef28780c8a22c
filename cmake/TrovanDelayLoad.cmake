# DLLs that Windows would look for in the program's own folder first (every DLL that is not one of
# the system's known DLLs) are delay-loaded: the programs' import tables name only known DLLs, and
# the first call into such a DLL loads it through app/system_dlls.cpp, from the system folder only.
#
# trovan_delay_import(<target> <lib> <dll>) makes the IMPORTED library <target>: a delay-import
# library for <dll> with every function of MinGW-w64's import library lib<lib>.a, made with
# dlltool at configure time. Link it instead of <lib>.

function(trovan_delay_import target lib dll)
  find_library(trovan_import_${lib} NAMES lib${lib}.a REQUIRED NO_CACHE)
  execute_process(COMMAND ${CMAKE_NM} -g --defined-only "${trovan_import_${lib}}"
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
  if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "${CMAKE_NM} could not list ${trovan_import_${lib}}")
  endif()
  string(REGEX MATCHALL "__imp_[A-Za-z0-9_]+" imports "${symbols}")
  list(REMOVE_DUPLICATES imports)
  list(SORT imports)
  set(def "LIBRARY ${dll}\nEXPORTS\n")
  foreach(symbol ${imports})
    string(REGEX REPLACE "^__imp_" "" name "${symbol}")
    string(APPEND def "  ${name}\n")
  endforeach()
  set(folder "${CMAKE_BINARY_DIR}/delay-import")
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${folder}/${lib}.def" "${def}")
  set(output "${folder}/lib${lib}_delay.a")
  execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def "${folder}/${lib}.def" --dllname ${dll}
                          --output-delaylib "${output}"
                  RESULT_VARIABLE dlltool_result)
  if(NOT dlltool_result EQUAL 0)
    message(FATAL_ERROR "${CMAKE_DLLTOOL} could not make the delay-import library of ${dll}")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${output}")
  # For the tests, which plant a DLL of each name beside the programs: "lib=DLL".
  set_property(GLOBAL APPEND PROPERTY TROVAN_DELAY_LOADED "${lib}=${dll}")
endfunction()

# The DLLs the programs use beyond the known DLLs. COMCTL32 comes, through the manifest, from the
# system's side-by-side store; delay-loaded, it is not among the DLLs loaded before any code runs.
trovan_delay_import(trovan_delay_comctl32 comctl32 COMCTL32.dll)
trovan_delay_import(trovan_delay_gdiplus gdiplus gdiplus.dll)
trovan_delay_import(trovan_delay_iphlpapi iphlpapi IPHLPAPI.DLL)
trovan_delay_import(trovan_delay_version version VERSION.dll)
trovan_delay_import(trovan_delay_wininet wininet WININET.dll)
