# For tests that start the real client: in a sanitizer build its leaks are checked, less the
# window system's own (the suppressions), and the GL driver is kept out (SDL then presents
# with its software renderer), because the driver's allocations look leaked once SDL unloads
# it. scripts/test sets the same for its whole sanitizer pass.
function(brickmire_client_test_environment test)
  if(BRICKMIRE_SANITIZE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/e2e/lsan-suppressions.txt:print_suppressions=0"
      "LIBGL_DRIVERS_PATH=/nonexistent")
  endif()
endfunction()
