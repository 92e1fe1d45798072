# Installation and packages. The installed tree keeps the build tree's shape (bin/ beside
# lib/qovra-quran/web-extensions/), because the program finds its web-process extension relative
# to its own executable; so the extension goes to lib/, never to a multiarch libdir.
include(GNUInstallDirs)

set(QOVRA_APP_ID "io.qovra.desktop.quran")
set(qovra_packaging_dir "${PROJECT_SOURCE_DIR}/packaging")

if(TARGET qovra-quran)
  install(TARGETS qovra-quran RUNTIME DESTINATION bin)
endif()
if(TARGET qovra_bridge_extension)
  install(TARGETS qovra_bridge_extension LIBRARY DESTINATION lib/qovra-quran/web-extensions)
endif()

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

include("${qovra_packaging_dir}/cpack_settings.cmake")
include(CPack)
