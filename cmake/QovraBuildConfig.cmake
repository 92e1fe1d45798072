# The build-time settings reach the code only through this generated header.
set(QOVRA_PLATFORM_ORIGIN "https://${QOVRA_PANEL_HOST}")
set(QOVRA_PANEL_ADDRESS "https://${QOVRA_PANEL_HOST}/app/quran?standalone=1&sv=1.0.0.12")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_config.h.in"
               "${CMAKE_BINARY_DIR}/generated/qovra/build_config.h" @ONLY)
add_library(qovra_build_config INTERFACE)
target_include_directories(qovra_build_config INTERFACE "${CMAKE_BINARY_DIR}/generated")
