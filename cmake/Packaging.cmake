# Debian packages with CPack (scripts/package builds them):
#   usbrefirm        the updater, its window module, the launcher, desktop
#                    entry, icons, man pages and udev rule
#   usbrefirm-tools  the package makers' tools: the printer emulator (umockdev)
#                    and the firmware image maker
# Library dependencies come from dpkg-shlibdeps; what is only loaded at run
# time is named here. Configure with -DCMAKE_INSTALL_PREFIX=/usr, so the paths
# built into the program are those of the package.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME usbrefirm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${USBREFIRM_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL usbrefirm tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_USBREFIRM_PACKAGE_NAME usbrefirm)
# Japanese dialogs need a CJK font; the launcher asks for a folder with zenity.
set(CPACK_DEBIAN_USBREFIRM_PACKAGE_RECOMMENDS fonts-ipafont-gothic)
set(CPACK_DEBIAN_USBREFIRM_PACKAGE_SUGGESTS zenity)
set(CPACK_COMPONENT_USBREFIRM_DESCRIPTION
    "firmware updater for USB printers\n\
usbrefirm writes new firmware to USB printers of one model from an update\n\
package (a folder with a Refirm.ini, the firmware files and licence texts).\n\
It finds the printers of the model, reads their firmware versions, chooses\n\
the firmware by the package's version conditions and sends it, in a window\n\
or silently for deployment scripts, whose exit status tells the outcome.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME usbrefirm-tools)
# The emulator preloads umockdev's library into the command it runs.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS umockdev)
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS usbrefirm)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "tools for makers of usbrefirm update packages\n\
Tools to prepare and try firmware update packages for usbrefirm:\n\
usbrefirm-emulate runs a command against emulated USB printers (umockdev)\n\
and reports what each printer received; usbrefirm-tool checks a package,\n\
lists the connected printers and packs firmware files.")

include(CPack)
