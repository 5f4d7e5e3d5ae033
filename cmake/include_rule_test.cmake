# The include rule's test (ctest include_rule): a small tree whose serial/
# file includes upward, relatively, by the project path and in <>, a fixture it
# does not name and a folder it sees; the rule must name each break and the
# layer order, and pass a sound tree.
# -DRULE=cmake/include_rule.cmake -DWORK=a scratch directory
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
foreach(header term/keys.h pc/ports.h pc/testing/test_machine.h serial/uart.h)
  file(WRITE ${WORK}/${header} "#pragma once\n")
endforeach()
file(WRITE ${WORK}/serial/bad.cpp
     "#include \"serial/uart.h\"\n#include \"../term/keys.h\"\n#include \"term/keys.h\"\n"
     "#include \"pc/testing/test_machine.h\"\n#include \"pc/ports.h\"\n#include <vector>\n"
     "#include <sys/stat.h>\n#include <term/keys.h>\n")
file(WRITE ${WORK}/serial/good.cpp "#include \"serial/uart.h\"\n#include \"../pc/ports.h\"\n")
file(WRITE ${WORK}/seen "serial;pc")

function(run_rule file result output)
  file(WRITE ${WORK}/files "${WORK}/${file}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DTARGET=quorla_serial -DSEEN_FILE=${WORK}/seen -DFILES_FILE=${WORK}/files
                          -DROOT=${WORK} -DSTAMP=${WORK}/stamp -P ${RULE}
                  RESULT_VARIABLE code ERROR_VARIABLE text)
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

run_rule(serial/bad.cpp code text)
foreach(expected
        "serial/bad.cpp: #include \"../term/keys.h\" reaches into term/"
        "serial/bad.cpp: #include \"term/keys.h\" reaches into term/"
        "serial/bad.cpp: #include \"pc/testing/test_machine.h\" reaches into pc/testing/"
        "serial/bad.cpp: #include <term/keys.h> reaches into term/"
        "quorla_serial may include only from serial, pc."
        "app -> term -> session -> serial -> pc")
  string(FIND "${text}" "${expected}" at)
  if(at LESS 0 OR code EQUAL 0)
    message(FATAL_ERROR "the rule did not say: ${expected}\n(exit ${code}) ${text}")
  endif()
endforeach()
foreach(unexpected "\"pc/ports.h\"" "\"serial/uart.h\"" "<vector>" "<sys/stat.h>")
  string(FIND "${text}" "${unexpected}" at)
  if(at GREATER_EQUAL 0)
    message(FATAL_ERROR "the rule refused an include it allows: ${unexpected}\n${text}")
  endif()
endforeach()
if(EXISTS ${WORK}/stamp)
  message(FATAL_ERROR "a broken tree got its stamp")
endif()

run_rule(serial/good.cpp code text)
if(NOT code EQUAL 0 OR NOT EXISTS ${WORK}/stamp)
  message(FATAL_ERROR "a sound tree was refused: ${text}")
endif()
