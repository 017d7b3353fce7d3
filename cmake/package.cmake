# `cpack -G DEB` in the build folder (or ./run --package): a Debian package of what
# `cmake --install` installs, under /usr.
set(CPACK_PACKAGE_NAME lumo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the lumo developers")
set(CPACK_PACKAGE_CONTACT "the lumo developers <lumo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for a DOS-era disk magazine, with its tools")
set(CPACK_PACKAGE_DESCRIPTION
    "lumo reads an issue of a disk magazine made for DOS PCs with a VGA card, exactly as it
looked: two title pictures, a contents menu of seven sections and the articles as sliding
spreads of two pages, with the issue's music. It runs the magazine's reader on a small
emulated PC of its own, in a window.
.
It comes with a sample issue and with the editors' tools: lumo-issue builds, extracts,
verifies and exports issue files, lumo-setup writes the reader's settings and lumo-headless
runs the reader without a window, writing its frames as pictures.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
