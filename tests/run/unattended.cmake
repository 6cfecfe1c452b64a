add_executable(usbrefirm_unattended_run_tests UnattendedRunTest.cpp)
target_include_directories(usbrefirm_unattended_run_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(usbrefirm_unattended_run_tests PRIVATE
  USBREFIRM_TEST_TMPDIR="${USBREFIRM_TEST_TMPDIR}")
target_link_libraries(usbrefirm_unattended_run_tests PRIVATE usbrefirm_run usbrefirm_printer_fakes
                      usbrefirm_private_locks
                      GTest::gtest_main)
gtest_discover_tests(usbrefirm_unattended_run_tests TEST_PREFIX "run."
  PROPERTIES ENVIRONMENT "TMPDIR=${USBREFIRM_TEST_TMPDIR}")
