# Runs the benchmark tool in its quick mode once: it must end with exit code 0 and print its
# table. Its figures are not judged. Called with -DBENCH=<the tool>.
execute_process(COMMAND ${BENCH} --quick
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
message("${err}")
if(NOT code EQUAL 0)
    message(FATAL_ERROR "ostrel-bench --quick ended with ${code}")
endif()
if(NOT out MATCHES "figure +value +unit +goal\n" OR NOT out MATCHES "FireBird poll period, max")
    message(FATAL_ERROR "ostrel-bench --quick printed no table")
endif()
