# SPDX-License-Identifier: MIT
# Copies a man page for installation with the project's version in the source
# field of its .TH line ("usbrefirm" becomes "usbrefirm 0.1.0"), so the
# installed page names the release it documents.
# cmake -DSOURCE=PAGE -DCOPY=OUTPUT -DVERSION=X.Y.Z -P ManPage.cmake
file(READ ${SOURCE} text)
string(REGEX REPLACE "(\\.TH [^\n]*)\"usbrefirm\"" "\\1\"usbrefirm ${VERSION}\"" text "${text}")
file(WRITE ${COPY} "${text}")
