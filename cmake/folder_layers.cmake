# Which top-level folder may include which. Each line names a folder, then
# the folders its sources may include besides its own. A folder may name only
# folders listed above it, so no two folders ever include each other. The
# tests/ folders hold test programs and are not held to these lines.
set(TARVOS_FOLDER_LAYERS
  "util:"
  "base:util"
  "nmea:base util"
  "families:base util"
  "receive:base util families"
  "logging:base util"
  "presentation:base util nmea"
  "sim:"
  "stats:base util nmea families receive"
  "core:base util nmea families receive logging presentation"
  "track:base util nmea receive core"
  "testing:base util nmea families logging presentation sim core"
  "qc:base util nmea families receive stats core"
  "platform:base util core qc"
  "serial:base util"
  "views:base util nmea receive presentation stats core qc serial families"
  "controls:base util presentation views"
  "instruments:base util presentation views controls"
  "app:base util nmea families receive sim track core platform serial views controls instruments"
  "tools:base util nmea receive stats sim track core qc platform serial"
  "packaging:controls"
  "e2e:util nmea testing core qc platform serial app"
  "fuzz:base util nmea families receive presentation sim stats track testing core qc tools"
  "bench:base util nmea families receive logging sim stats testing core platform serial")

# Checks every source under ROOT against LAYERS (a list of "folder:allowed
# ..." lines as above). Stops with an error naming the rule, or the file and
# the include, that breaks it.
function(tarvos_check_folder_layers root)
  set(layers ${ARGN})
  set(seen "")
  foreach(entry ${layers})
    if(NOT entry MATCHES "^([a-z_0-9]+):(.*)$")
      message(FATAL_ERROR "Folder rules: malformed line \"${entry}\"")
    endif()
    set(folder ${CMAKE_MATCH_1})
    separate_arguments(allowed UNIX_COMMAND "${CMAKE_MATCH_2}")
    if(folder IN_LIST seen)
      message(FATAL_ERROR "Folder rules: ${folder} has two lines")
    endif()
    foreach(a ${allowed})
      if(NOT a IN_LIST seen)
        message(FATAL_ERROR "Folder rules: ${folder} may include ${a}, which is not listed above it")
      endif()
    endforeach()
    list(APPEND seen ${folder})
    set(allowed_${folder} ${allowed})
  endforeach()

  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  foreach(folder ${entries})
    if(NOT IS_DIRECTORY ${root}/${folder} OR folder MATCHES "^(\\.|build)")
      continue()
    endif()
    file(GLOB_RECURSE sources ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/tests/")
    if(NOT sources)
      continue()
    endif()
    if(NOT folder IN_LIST seen)
      message(FATAL_ERROR "Folder rules: ${folder}/ holds sources but has no line in the folder rules")
    endif()
    foreach(f ${sources})
      file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_0-9]+/")
      foreach(inc ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"(([a-z_0-9]+)/[^\"]*)\".*" "\\2;\\1" pieces "${inc}")
        list(GET pieces 0 target)
        list(GET pieces 1 path)
        if(NOT target STREQUAL folder AND target IN_LIST seen AND NOT target IN_LIST allowed_${folder})
          file(RELATIVE_PATH rel ${root} ${f})
          message(FATAL_ERROR "Folder rules: ${rel} includes \"${path}\": ${folder}/ may not include ${target}/")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
