# SPDX-License-Identifier: MIT
# Device files and firmware files, exercised on pseudo-terminals and scratch
# files: no printer or umockdev needed.
add_executable(usbrefirm_platform_devices_tests
  ${CMAKE_CURRENT_LIST_DIR}/usb/DeviceFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BinaryFileTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrinterLockTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransferGuardTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb/UsbDescriptorsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usb/SysfsDeviceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemoryBlockTest.cpp
)
target_include_directories(usbrefirm_platform_devices_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(usbrefirm_platform_devices_tests PRIVATE usbrefirm_platform GTest::gtest_main)
gtest_discover_tests(usbrefirm_platform_devices_tests
  PROPERTIES ENVIRONMENT "TMPDIR=${USBREFIRM_TEST_TMPDIR}")
