# Installation and packages. The installed tree keeps the build tree's shape (bin/ beside
# lib/qovra-quran/web-extensions/), because the program finds its web-process extension relative
# to its own executable; so the extension goes to lib/, never to a multiarch libdir.
include(GNUInstallDirs)

set(QOVRA_APP_ID "io.qovra.desktop.quran")
set(qovra_packaging_dir "${PROJECT_SOURCE_DIR}/packaging")

# Who stands behind the package, from the platform's build settings: the contact is a role
# address under the platform domain, never a person, and the homepage is the platform origin.
set(QOVRA_PACKAGE_VENDOR "Qovra")
set(QOVRA_PACKAGE_MAINTAINER "${QOVRA_PACKAGE_VENDOR} Desktop <desktop@${QOVRA_PLATFORM_DOMAIN}>")
set(QOVRA_PACKAGE_HOMEPAGE "${QOVRA_PLATFORM_ORIGIN}")
# The program carries no open licence.
set(QOVRA_PACKAGE_LICENSE "LicenseRef-proprietary")
set(QOVRA_PACKAGE_RELEASE "1")
# The release, once in each form its readers want: the metainfo's date and the changelog's.
set(QOVRA_RELEASE_DATE "2026-12-31")
set(QOVRA_RELEASE_TIMESTAMP "Thu, 31 Dec 2026 12:00:00 +0000")
string(SUBSTRING "${QOVRA_RELEASE_DATE}" 0 4 QOVRA_RELEASE_YEAR)

install(TARGETS qovra-quran RUNTIME DESTINATION bin)
install(TARGETS qovra_bridge_extension LIBRARY DESTINATION lib/qovra-quran/web-extensions)

install(FILES "${qovra_packaging_dir}/${QOVRA_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

configure_file("${qovra_packaging_dir}/${QOVRA_APP_ID}.metainfo.xml.in"
               "${PROJECT_BINARY_DIR}/packaging/${QOVRA_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/packaging/${QOVRA_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The hicolor theme's sizes, from the icons rendered for the bundle.
set(qovra_hicolor "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
if(QOVRA_DESKTOP_ICONS_DIR)
  foreach(icon IN ITEMS 32x32.png:32x32 128x128.png:128x128 128x128@2x.png:256x256)
    string(REPLACE ":" ";" parts "${icon}")
    list(GET parts 0 rendered)
    list(GET parts 1 size)
    install(FILES "${QOVRA_DESKTOP_ICONS_DIR}/${rendered}"
            DESTINATION "${qovra_hicolor}/${size}/apps" RENAME "${QOVRA_APP_ID}.png")
  endforeach()
endif()
install(FILES "${PROJECT_SOURCE_DIR}/manifest/desktop-icons/icon.svg"
        DESTINATION "${qovra_hicolor}/scalable/apps" RENAME "${QOVRA_APP_ID}.svg")

# Documentation: the manual page, and for the Debian package a machine-readable copyright file
# and the package changelog. Compressed without a name or time stamp, so that the same tree gives
# the same bytes; only when the configured text changed.
function(qovra_gzip text)
  if(EXISTS "${text}.gz" AND NOT "${text}" IS_NEWER_THAN "${text}.gz")
    return()
  endif()
  find_program(QOVRA_GZIP gzip REQUIRED)
  execute_process(COMMAND "${QOVRA_GZIP}" -9 -n -c "${text}" OUTPUT_FILE "${text}.gz"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${text}.gz")
    message(FATAL_ERROR "gzip ${text}: ${status}")
  endif()
endfunction()

set(qovra_doc_dir "${PROJECT_BINARY_DIR}/packaging/doc")
configure_file("${qovra_packaging_dir}/qovra-quran.1.in" "${qovra_doc_dir}/qovra-quran.1" @ONLY)
qovra_gzip("${qovra_doc_dir}/qovra-quran.1")
install(FILES "${qovra_doc_dir}/qovra-quran.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
configure_file("${qovra_packaging_dir}/copyright.in" "${qovra_doc_dir}/copyright" @ONLY)
configure_file("${qovra_packaging_dir}/changelog.Debian.in" "${qovra_doc_dir}/changelog.Debian" @ONLY)
qovra_gzip("${qovra_doc_dir}/changelog.Debian")
install(FILES "${qovra_doc_dir}/copyright" "${qovra_doc_dir}/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

include("${qovra_packaging_dir}/cpack_settings.cmake")
include(CPack)
