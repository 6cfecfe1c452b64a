# SPDX-License-Identifier: MIT
# Package files: text helpers, locale, decoding, paths and the ini reader;
# the journal writer and SHA-256.
add_executable(usbrefirm_platform_files_tests
  ${CMAKE_CURRENT_LIST_DIR}/TextTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb/DeviceNameTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocaleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WordingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextDecodingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilePathsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateJournalTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Sha256Test.cpp
)
target_include_directories(usbrefirm_platform_files_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(usbrefirm_platform_files_tests PRIVATE
  USBREFIRM_TEST_TMPDIR="${USBREFIRM_TEST_TMPDIR}")
target_link_libraries(usbrefirm_platform_files_tests PRIVATE usbrefirm_platform GTest::gtest_main)
gtest_discover_tests(usbrefirm_platform_files_tests TEST_PREFIX "platform.files.")
