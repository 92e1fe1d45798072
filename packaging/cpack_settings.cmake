# Debian and RPM packages of the installed tree (cpack -G DEB, cpack -G RPM in the build tree).
set(CPACK_PACKAGE_NAME "qovra-quran")
set(CPACK_PACKAGE_VENDOR "Qovra")
set(CPACK_PACKAGE_CONTACT "Qovra")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Qovra desktop standalone — quran")
set(CPACK_PACKAGE_DESCRIPTION
    "The Qovra platform's quran panel as a desktop program of its own, with native speech, window control and a sign-in shared by the platform's desktop programs.")
set(CPACK_GENERATOR "DEB;RPM")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

# Debian: library dependencies from dpkg-shlibdeps; the programs the shell starts by name.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "1")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "speech-dispatcher, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")

# RPM: library requirements from rpmbuild's own dependency scan. CMake's RPM generator has no
# Recommends setting (and leaves its Suggests out with Debian's rpm), so the Secret Service
# recommendation goes in as a plain header line of the main package.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE "1")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_REQUIRES "speech-dispatcher, xdg-utils")
set(CPACK_RPM_SPEC_MORE_DEFINE "Recommends: gnome-keyring")
# Directories that the distribution's own packages own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/metainfo /usr/share/icons /usr/share/icons/hicolor
    /usr/share/icons/hicolor/32x32 /usr/share/icons/hicolor/32x32/apps
    /usr/share/icons/hicolor/128x128 /usr/share/icons/hicolor/128x128/apps
    /usr/share/icons/hicolor/256x256 /usr/share/icons/hicolor/256x256/apps
    /usr/share/icons/hicolor/scalable /usr/share/icons/hicolor/scalable/apps)
