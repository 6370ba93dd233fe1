# One Debian package of everything that dist/ installs: cpack -G DEB in a
# build directory, after building it. The libraries it needs are found by
# dpkg-shlibdeps (package dpkg-dev) and become its Depends.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tallix maintainers")
set(TALLIX_MAINTAINER "Tallix maintainers <maintainers@tallix.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${TALLIX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for call detail records of the Velmora call server")
set(CPACK_PACKAGE_DESCRIPTION
    "Tallix shows the call detail records (CDRs) of the Velmora call server: it opens binary .cdr files of every record version and CSV files, shows the records in a table, loads them into an in-memory SQL table for canned and free SQL queries, and exports them to CSV.\n.\nThe package also holds tallix-report, which prints the viewer's traffic statistics, finds calls, converts and checks CDR files from the command line (for reports by cron), velmora_console, which runs the call server in a terminal and prints its events, and cdrgen, which writes sample CDR files.\n.\nLicence: GPL-3.0-or-later.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TALLIX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
