# The sanitizer tree (GALVORIN_SANITIZE=ON): every test of a directory that
# calls galvorin_sanitize_tests() runs with these options, and any report
# fails the run.

# Stacks through the system libraries, which keep no frame pointers, need
# the slow unwinder; without a symbolizer they would show only addresses.
find_program(GALVORIN_LLVM_SYMBOLIZER NAMES llvm-symbolizer-14 llvm-symbolizer
    PATHS /usr/lib/llvm-14/bin)

set(GALVORIN_SANITIZER_REPORTS ${PROJECT_BINARY_DIR}/sanitizer-reports)

# The programs the end-to-end scripts start write their reports here, as
# the scripts do not see every exit status (one ends the program with a
# signal). A test run after them fails if anything was written.
add_test(NAME sanitizer_reports_clear
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/reports.sh clear ${GALVORIN_SANITIZER_REPORTS})
add_test(NAME sanitizer_reports
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/reports.sh check ${GALVORIN_SANITIZER_REPORTS})
set_tests_properties(sanitizer_reports_clear PROPERTIES FIXTURES_SETUP sanitizer_reports)
set_tests_properties(sanitizer_reports PROPERTIES FIXTURES_CLEANUP sanitizer_reports)

# A leak of ours planted in an event-loop handler: reported in spite of the
# suppressions, or the suppressions hide too much.
qt_add_executable(planted_leak ${CMAKE_CURRENT_LIST_DIR}/planted_leak.cpp)
target_link_libraries(planted_leak PRIVATE Qt6::Core)
add_test(NAME sanitizer_planted_leak COMMAND planted_leak)
set_tests_properties(sanitizer_planted_leak PROPERTIES
    PASS_REGULAR_EXPRESSION "Direct leak of 4242 byte")

function(galvorin_sanitize_tests)
    set(supp ${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp)
    # fast_unwind_on_malloc=0: whole allocation stacks, through libraries
    #   without frame pointers, so that a suppression sees which library
    #   allocated and a report of ours shows how we got there.
    # detect_stack_use_after_return=1: also catch a local used after its
    #   function returned (off by default).
    # check_initialization_order=1, strict_init_order=1: catch a static
    #   initialiser that reads another file's static before it is set.
    # intercept_tls_get_addr=0: up to LLVM 16 the run-time takes a dynamic
    #   TLS block that happens to start 16 bytes into a page for one with a
    #   header glibc no longer writes, reads a bogus range from before it,
    #   and the leak check's tracer dies of it at exit ("Tracer caught
    #   signal 11"), now and then, with nothing leaked. The planted leak
    #   above is still reported with it.
    set(asan "fast_unwind_on_malloc=0:detect_stack_use_after_return=1")
    string(APPEND asan ":check_initialization_order=1:strict_init_order=1:detect_leaks=1")
    string(APPEND asan ":intercept_tls_get_addr=0")
    # print_suppressions=0: the table of matched suppressions would be a
    #   report file of its own for the end-to-end programs.
    set(lsan "suppressions=${supp}:print_suppressions=0")
    # halt_on_error=1 as well as -fno-sanitize-recover, for code built
    #   without it; the stack shows where.
    set(ubsan "halt_on_error=1:print_stacktrace=1")
    # GLib's slice allocator keeps freed blocks in per-thread magazines,
    # which look leaked when a library thread is still alive at exit: plain
    # malloc and free instead, and memory cleared when freed.
    set(env "G_SLICE=always-malloc" "G_DEBUG=gc-friendly")
    if(GALVORIN_LLVM_SYMBOLIZER)
        list(APPEND env "ASAN_SYMBOLIZER_PATH=${GALVORIN_LLVM_SYMBOLIZER}")
    endif()

    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        if(test MATCHES "^sanitizer_reports")
            continue()
        endif()
        get_test_property(${test} LABELS labels)
        set(log)
        set(e2e)
        if("e2e" IN_LIST labels)
            set(log ":log_path=${GALVORIN_SANITIZER_REPORTS}/${test}")
            # Tells the scripts that exit includes the leak check's scan of
            # the whole heap.
            set(e2e "GALVORIN_SANITIZED=1")
            set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED sanitizer_reports)
        endif()
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${env} ${e2e}
            "ASAN_OPTIONS=${asan}${log}" "LSAN_OPTIONS=${lsan}${log}" "UBSAN_OPTIONS=${ubsan}${log}")
    endforeach()
endfunction()

# After the directory's last test, wherever it is added.
cmake_language(DEFER CALL galvorin_sanitize_tests)
