# Installation of the two programs and a Debian package built with CPack
# (`make package`). The package's library dependencies are found by
# dpkg-shlibdeps; the Qt platform plugins, Qt's Chinese texts and a CJK font
# are run-time needs that no library link reveals.
include(GNUInstallDirs)
install(TARGETS carvelle carvelle-split RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME carvelle)
set(CPACK_PACKAGE_VENDOR Carvelle)
set(CPACK_PACKAGE_CONTACT "Carvelle developers <dev@carvelle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cut PDF pages into regions and export each as an A4 page")
set(CPACK_PACKAGE_INSTALL_DIRECTORY carvelle)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
include(CPack)
