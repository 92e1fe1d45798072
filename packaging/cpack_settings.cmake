# Debian and RPM packages of the installed tree (cpack -G DEB, cpack -G RPM in the build tree).
# The maintainer, homepage, licence and release come from QovraInstall.cmake.
set(CPACK_PACKAGE_NAME "qovra-quran")
set(CPACK_PACKAGE_VENDOR "${QOVRA_PACKAGE_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${QOVRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QOVRA_PACKAGE_HOMEPAGE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Qovra desktop standalone — quran")
# Debian shows each line as it stands, so none is longer than 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "The Qovra platform's quran panel as a desktop program of its own, with native
speech, window control and one sign-in shared by the platform's desktop
programs. Speech goes through speech-dispatcher; without it the program runs
and tells the page that there is no speech.")
set(CPACK_GENERATOR "DEB;RPM")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

# Debian: library dependencies from dpkg-shlibdeps; the programs the shell starts by name. The
# program runs without speech-dispatcher and without a Secret Service, so they are recommended.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${QOVRA_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher, gnome-keyring")

# RPM: library requirements from rpmbuild's own dependency scan. CMake's RPM generator has no
# Recommends setting (and leaves its Suggests out with Debian's rpm), so the recommendations go
# in as plain header lines of the main package.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE "${QOVRA_PACKAGE_RELEASE}")
set(CPACK_RPM_PACKAGE_LICENSE "${QOVRA_PACKAGE_LICENSE}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_REQUIRES "xdg-utils")
set(CPACK_RPM_SPEC_MORE_DEFINE "Recommends: speech-dispatcher\nRecommends: gnome-keyring")
# Directories that the distribution's own packages own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/metainfo /usr/share/man /usr/share/man/man1
    /usr/share/icons /usr/share/icons/hicolor
    /usr/share/icons/hicolor/32x32 /usr/share/icons/hicolor/32x32/apps
    /usr/share/icons/hicolor/128x128 /usr/share/icons/hicolor/128x128/apps
    /usr/share/icons/hicolor/256x256 /usr/share/icons/hicolor/256x256/apps
    /usr/share/icons/hicolor/scalable /usr/share/icons/hicolor/scalable/apps)
