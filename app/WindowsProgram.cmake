# SPDX-License-Identifier: MIT
# usbrefirm.exe: the same program, with its icon and version in its resources.
# The window modes link the Win32 window module (win32/, target
# usbrefirm_win32_window) where it is built, and export its entry from the
# executable, where the Linux program loads its module; without it they end
# as the Linux program does when its module is missing.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/win32/CMakeLists.txt)
  add_subdirectory(win32)
endif()

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/usbrefirm.rc.in
               ${CMAKE_CURRENT_BINARY_DIR}/usbrefirm.rc @ONLY)
add_executable(usbrefirm main.cpp ${CMAKE_CURRENT_BINARY_DIR}/usbrefirm.rc)
target_link_libraries(usbrefirm PRIVATE usbrefirm_app usbrefirm_system_locale)
if(TARGET usbrefirm_win32_window)
  target_link_libraries(usbrefirm PRIVATE usbrefirm_win32_window)
  # The module's entry is pulled from its library and exported (the linker
  # reads the .def file as an input of its own).
  target_link_options(usbrefirm PRIVATE -Wl,--undefined=usbrefirm_window_module
                      ${CMAKE_CURRENT_SOURCE_DIR}/WindowModuleExport.def)
  set_property(TARGET usbrefirm APPEND PROPERTY LINK_DEPENDS
               ${CMAKE_CURRENT_SOURCE_DIR}/WindowModuleExport.def)
endif()
install(TARGETS usbrefirm RUNTIME DESTINATION .)
