cmake_minimum_required(VERSION 3.25)
# The folder check's own test, run by ctest as
#   cmake -DWORK=<scratch folder> -P folder_layers_test.cmake
# Each case lays a small source tree, runs the check on it with a small rule
# table, and expects it to pass, or to fail with a message naming the fault.
get_filename_component(_check ${CMAKE_CURRENT_LIST_DIR}/../check_folder_layers.cmake ABSOLUTE)
set(_failures 0)

# files: "path=text" items separated by |; expect: "" to pass, else a text
# the error must hold (| separates several).
function(folder_case name layers files expect)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  string(REPLACE "|" ";" files "${files}")
  foreach(item ${files})
    string(FIND "${item}" "=" eq)
    string(SUBSTRING "${item}" 0 ${eq} path)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${item}" ${from} -1 text)
    file(WRITE ${root}/${path} "${text}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} "-DROOT=${root}" "-DLAYERS=${layers}" -P ${_check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  set(ok TRUE)
  if(expect STREQUAL "")
    if(NOT rc EQUAL 0)
      set(ok FALSE)
    endif()
  else()
    if(rc EQUAL 0)
      set(ok FALSE)
    endif()
    string(REPLACE "|" ";" expect "${expect}")
    foreach(e ${expect})
      string(FIND "${said}" "${e}" at)
      if(at EQUAL -1)
        set(ok FALSE)
      endif()
    endforeach()
  endif()
  if(ok)
    message(STATUS "ok   ${name}")
  else()
    message(STATUS "FAIL ${name}: exit ${rc}, said: ${said}")
    math(EXPR n "${_failures} + 1")
    set(_failures ${n} PARENT_SCOPE)
  endif()
endfunction()

set(_rules "low:|high:low")
set(_clean "low/a.h=#include \"low/b.h\"|low/b.h=int b;|high/c.cpp=#include \"low/a.h\"")

folder_case(clean_tree "${_rules}" "${_clean}" "")
folder_case(lower_folder_includes_upper "${_rules}"
  "${_clean}|low/d.cpp=#include <string>\n  #  include \"high/c.h\""
  "low/d.cpp|\"high/c.h\"|low/ may not include high/")
folder_case(includes_in_tests_are_not_held "${_rules}"
  "${_clean}|low/tests/t.cpp=#include \"high/c.h\"" "")
folder_case(folder_without_a_rule "${_rules}"
  "${_clean}|extra/e.cpp=#include \"low/a.h\"" "extra/ holds sources but has no line")
folder_case(two_folders_including_each_other "low:high|high:low" "${_clean}"
  "low may include high, which is not listed above it")
folder_case(unknown_folders_are_not_rules "${_rules}"
  "${_clean}|low/q.cpp=#include \"gtest/gtest.h\"" "")
folder_case(build_folders_are_skipped "${_rules}"
  "${_clean}|build-x/g.cpp=#include \"high/c.h\"" "")

if(_failures GREATER 0)
  message(FATAL_ERROR "${_failures} folder rule case(s) failed")
endif()
message(STATUS "7 passed, 0 failed")
